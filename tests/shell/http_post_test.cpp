// The form post against a small HTTP server of the test's own on 127.0.0.1:
// the fields the server receives, the answer the script gets, and the
// addresses and answers that are refused.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "script/builtins_text.h"
#include "script/call_record.h"
#include "script/script_object.h"
#include "script/temporaries.h"
#include "script/value.h"
#include "script/variable_set.h"
#include "core/log_sink.h"
#include "shell/http/http_curl.h"
#include "shell/http_post.h"
#include "shell/install.h"

namespace {

// Serves each connection with the response the test gives for its request;
// an empty response holds the connection open until the server stops.
struct TestServer {
    int listenFd = -1;
    // Stays 0 when the socket cannot be bound, listened on or named. The constructor then returns
    // before starting the thread, which is why the destructor checks joinable().
    int port = 0;
    // Set by the test's thread and read by the server's between polls, so a waiting server notices
    // it within about one 20 ms step.
    std::atomic<bool> stop{false};
    // Guards requests, which the server's thread appends to while the test may be copying it in
    // seen().
    std::mutex lock;
    std::vector<std::string> requests;
    // Called on the server's thread, so whatever the test's lambda captures by reference must
    // outlive this server.
    std::function<std::string(const std::string&)> respond;
    std::thread thread;

    explicit TestServer(std::function<std::string(const std::string&)> answer) : respond(std::move(answer)) {
        listenFd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof addr;
        // The zeroed address asks for port 0, so the kernel picks a free port and getsockname
        // reads back which one. Test runs side by side therefore never compete for a fixed number.
        if (bind(listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(listenFd, 4) != 0 ||
            getsockname(listenFd, reinterpret_cast<sockaddr*>(&addr), &length) != 0)
            return;
        port = ntohs(addr.sin_port);
        // Started last, because serve() uses listenFd from its first step.
        thread = std::thread([this] { serve(); });
    }
    // The order matters: the flag ends the polling, the join waits for serve() to return, and only
    // then is the listening socket closed, so the thread never polls a descriptor that is gone.
    ~TestServer() {
        stop = true;
        if (thread.joinable()) thread.join();
        close(listenFd);
    }
    std::string url(const char* path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }
    std::vector<std::string> seen() {
        std::lock_guard<std::mutex> g(lock);
        return requests;
    }

    // Bounded: at most 10 seconds of polling in steps of 20 ms.
    bool readable(int fd) {
        for (int i = 0; i < 500 && !stop; i++) {
            pollfd p{fd, POLLIN, 0};
            // A hang-up or socket error also makes poll return above zero. The caller's recv then
            // gives 0 or less and ends its loop.
            if (poll(&p, 1, 20) > 0) return true;
        }
        return false;
    }
    // Gathers bytes until the headers and the announced body are complete. If the client closes,
    // goes quiet or the server is stopped first, the part received so far is returned.
    std::string readRequest(int fd) {
        std::string in;
        char buf[4096];
        size_t bodyAt = std::string::npos, want = 0;
        while (readable(fd)) {
            ssize_t n = recv(fd, buf, sizeof buf, 0);
            if (n <= 0) break;
            in.append(buf, size_t(n));
            // The whole text is searched after each read, so a blank line split across two reads
            // is still found. Once it is found, bodyAt no longer changes.
            if (bodyAt == std::string::npos && (bodyAt = in.find("\r\n\r\n")) != std::string::npos) {
                bodyAt += 4;
                size_t at = in.find("Content-Length: ");
                // 16 is the length of "Content-Length: ", and stoul stops at the line's end.
                // Without that header want is 0 and the request ends with its blank line.
                want = at == std::string::npos ? 0 : std::stoul(in.substr(at + 16));
            }
            if (bodyAt != std::string::npos && in.size() >= bodyAt + want) break;
        }
        return in;
    }
    // Handles one connection at a time, and returns once the server is stopped or ten seconds pass
    // with no new connection.
    void serve() {
        while (readable(listenFd)) {
            int fd = accept(listenFd, nullptr, nullptr);
            if (fd < 0) break;
            std::string request = readRequest(fd);
            {
                // The request is recorded before it is answered, so a client that has its answer
                // can count on seen() including it. The inner block frees the lock before respond
                // runs.
                std::lock_guard<std::mutex> g(lock);
                requests.push_back(request);
            }
            std::string response = respond(request);
            char byte;
            if (response.empty()) {
                // Holds the connection without answering: bytes are read and dropped until the
                // client closes, the server is stopped or the wait runs out.
                while (readable(fd) && recv(fd, &byte, 1, 0) > 0) {
                }
            }
            for (size_t sent = 0; sent < response.size();) {
                // send may take only part of a long response, hence the loop. MSG_NOSIGNAL turns a
                // client that has hung up, as one may during the oversized answer, into an error
                // result instead of a SIGPIPE that would end the test program.
                ssize_t n = send(fd, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
                if (n <= 0) break;
                sent += size_t(n);
            }
            close(fd);
        }
    }
};

// extra goes in unchanged between two header lines, so it must be empty or whole lines that each
// end in "\r\n".
std::string httpAnswer(const std::string& status, const std::string& body, const std::string& extra = "") {
    return "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + extra +
           "Connection: close\r\n\r\n" + body;
}

std::string requestBody(const std::string& request) {
    size_t at = request.find("\r\n\r\n");
    return at == std::string::npos ? "" : request.substr(at + 4);
}

// Gives each test a fresh script object registered in the object table. The built-in receives only
// the object's handle, so a test adds members here and passes object->handle to post().
struct HttpPost : ::testing::Test {
    EventObject* object = nullptr;
    void SetUp() override {
        valueSystemInit();
        shellInstall();
        object = eventObjectNew();
        variableSetInit(&object->members);
        object->handle = objectTableAdd(object);
    }
    void TearDown() override {
        object->destroy(objectDestroyFree);
        tempReset();
    }
    void memberInteger(const char* name, int32_t x) {
        *valueIntegerCell(variableSetAdd(&object->members, atomIntern(name), typeInteger)) = x;
    }
    void memberFloat(const char* name, float x) {
        *static_cast<float*>(variableSetAdd(&object->members, atomIntern(name), typeFloat).payload) = x;
    }
    // Script strings are integer arrays with one signed element per byte, so a byte of 0x80 is
    // stored as -128. The length comes from the text, so a 0 inside it is kept.
    void memberString(const char* name, const std::string& text) {
        Value v = variableSetAdd(&object->members, atomIntern(name), typeIntegers);
        auto* a = static_cast<SharedArray<int32_t>*>(v.payload);
        arrayInit(*a, int32_t(text.size()));
        for (size_t i = 0; i < text.size(); i++) a->data[i] = static_cast<signed char>(text[i]);
    }
    static Value text(const std::string& s) {
        Value v = tempIntegers();
        auto* a = static_cast<SharedArray<int32_t>*>(v.payload);
        arrayInit(*a, int32_t(s.size()));
        for (size_t i = 0; i < s.size(); i++) a->data[i] = static_cast<signed char>(s[i]);
        return v;
    }
    // "kavoPostObject" as a script calls it; the answer's elements.
    std::vector<int32_t> post(const std::string& address, uint32_t target, int32_t timeout = 0) {
        // The reference carries the object's handle, not a pointer, which lets a test pass 0 or a
        // handle that has been removed.
        Value reference = tempReference();
        *static_cast<uint32_t*>(reference.payload) = target;
        CallRecord record{};
        // The built-in reads its arguments by position: address, object reference, time-out.
        SharedArray<Value>* args = tempValueArray(3);
        args->data[0] = text(address);
        args->data[1] = reference;
        args->data[2] = tempInteger(timeout);
        record.args = *args;
        BuiltinHandler handler = scriptProviderBuiltin("kavoPostObject");
        EXPECT_NE(handler, nullptr);
        if (handler) handler(&record);
        EXPECT_EQ(record.resultType, uint32_t(typeIntegers));
        // The result is cast below, so an answer of another type must stop here after the failed
        // check.
        if (record.resultType != typeIntegers) return {};
        auto* a = static_cast<SharedArray<int32_t>*>(record.result);
        // An empty answer may have no data at all, so the pointer is tested before the range is
        // built.
        return a->data ? std::vector<int32_t>(a->data, a->data + a->count) : std::vector<int32_t>{};
    }
};

TEST_F(HttpPost, MembersGoOutAsTextsByNameAndTheAnswerComesBack) {
    // The 8 bytes are "ok", 0x80, 0xFF, a 0 and "tai". The script's answer ends before the 0, and
    // the two high bytes arrive as -128 and -1.
    TestServer server([](const std::string&) { return httpAnswer("200 OK", std::string("ok\x80\xff\0tail", 8)); });
    memberInteger("code", 65);                  // one character, not digits
    memberString("greeting", std::string("hi\0there", 8));  // up to the 0
    memberString("a b", "x&y=z+");
    // A float member is cut to a whole number and sent as that character: 66.9 becomes 66, which
    // is "B".
    memberFloat("ratio", 66.9f);
    // A member without a value is left out of the form altogether.
    variableSetAppend(&object->members, atomIntern("nothing"), Value{typeNone, nullptr});
    std::vector<int32_t> answer = post(server.url("/form"), object->handle);
    EXPECT_EQ(answer, (std::vector<int32_t>{'o', 'k', -128, -1}));
    std::vector<std::string> seen = server.seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].rfind("POST /form HTTP/1.1\r\n", 0), 0u) << seen[0];
    EXPECT_NE(seen[0].find("Content-Type: application/x-www-form-urlencoded"), std::string::npos);
    // Fields are sorted by name, not by the order they were added. A space is sent as %20, and the
    // &, = and + inside a value are escaped so they cannot be taken for separators.
    EXPECT_EQ(requestBody(seen[0]), "a%20b=x%26y%3Dz%2B&code=A&greeting=hi&ratio=B");
}

TEST_F(HttpPost, RefusedAddressesAndAnswersGiveTheEmptyString) {
    std::string big(size_t(httpAnswerLimit) + 100, 'a');
    struct Case {
        const char* what;
        std::string path;     // on the test server; empty: the address as it stands
        std::string address;  // used when path is empty
        std::string response;
        // Tells an address refused before any connection (0) from an answer refused after the
        // request went out (1). The redirect stays at 1 because its target is not fetched.
        size_t requests;  // what the server should have seen
    } cases[] = {
        {"a local file", "", "file:///etc/hostname", "", 0},
        {"another scheme", "", "ftp://127.0.0.1:1/", "", 0},
        {"no address", "", "", "", 0},
        {"a redirect to a local file", "/r", "", httpAnswer("302 Found", "", "Location: file:///etc/hostname\r\n"), 1},
        {"a server error", "/e", "", httpAnswer("500 Internal Server Error", "broken"), 1},
        {"an answer over the limit", "/big", "", httpAnswer("200 OK", big), 1},
        {"no answer before the time-out", "/slow", "", "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestServer server([&](const std::string&) { return c.response; });
        memberInteger("code", 65);
        std::string address = c.path.empty() ? c.address : server.url(c.path.c_str());
        // The short time-out matters to the last case, where the server holds the connection and
        // only the time-out ends the post.
        EXPECT_TRUE(post(address, object->handle, 300).empty());
        // Joining first means no request can still be on its way into the list when it is counted.
        // It also releases the held connection of the time-out case.
        server.stop = true;
        if (server.thread.joinable()) server.thread.join();
        EXPECT_EQ(server.seen().size(), c.requests);
    }
}

TEST_F(HttpPost, NoObjectPostsNothing) {
    TestServer server([](const std::string&) { return httpAnswer("200 OK", "ok"); });
    EXPECT_TRUE(post(server.url("/form"), 0).empty());
    // Copied before the field is cleared. The object itself lives on until TearDown, but its table
    // entry is gone, so the old handle must be refused just as 0 is.
    uint32_t stale = object->handle;
    objectTableRemove(stale);
    object->handle = 0;
    EXPECT_TRUE(post(server.url("/form"), stale).empty());
    server.stop = true;
    server.thread.join();
    EXPECT_TRUE(server.seen().empty());
}

// Without its HTTP library a post fails as a refused one does, with one line
// in the default log and no request made: the program that posts nothing
// (the dummy driver) and a library file that cannot be loaded.
TEST_F(HttpPost, WithoutTheLibraryThePostFailsWithOneLogLine) {
    std::string log = testing::TempDir() + "http_post_log.txt";
    logSinkSetFile(&defaultLog, log.c_str());
    // The driver is shared by the whole process, so the current one is kept to be put back at the
    // end.
    const HttpDriver* used = httpDriver;
    struct Case {
        const HttpDriver* driver;
        const char* line;
    } cases[] = {
        {&httpDummy, "HTTP post failed: this program sends no posts\n"},
        {&httpCurl, "HTTP post failed: the HTTP library libtolmi-missing.so.1 cannot be loaded\n"},
    };
    // Only the second case tries to load this file; the dummy driver fails with its own message.
    httpCurlLibraryFile("libtolmi-missing.so.1");
    std::string expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        TestServer server([](const std::string&) { return httpAnswer("200 OK", "ok"); });
        memberInteger("code", 65);
        httpDriver = c.driver;
        EXPECT_TRUE(post(server.url("/form"), object->handle).empty());
        server.stop = true;
        server.thread.join();
        EXPECT_TRUE(server.seen().empty());
        // The log is not emptied between cases, so comparing the whole file with the lines so far
        // proves that each post added exactly one.
        expected += c.line;
        std::ifstream in(log);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), expected);
    }
    // The driver, library name and log switch outlast this test, so all three are put back for the
    // tests that follow. The log is switched off before its file is deleted.
    httpDriver = used;
    httpCurlLibraryFile("libcurl.so.4");
    defaultLog.fileOn = 0;
    std::remove(log.c_str());
}

}  // namespace
