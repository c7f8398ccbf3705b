// The input built-ins: devices by name and by handle, their inputs' codes
// and names, what is pressed, and the stream of typed characters.
#include <string>
#include <vector>

#include "core/int_math.h"
#include "script/call_record.h"
#include "script/run_warnings.h"
#include "shell/input.h"
#include "shell/shell_builtins.h"

namespace {

// A device is named by the number inputDevice gave; an object there, none
// or not, is a mistake.
InputDevice* argDevice(const CallRecord* record, int32_t i) {
    callArgWarnNumber(i, record, "an input device number");
    return inputDeviceByHandle(callArgInteger(i, record));
}

void builtinInputDevice(CallRecord* record) {
    int32_t id = callArg(1, record).type == typeNone ? 1 : callArgInteger(1, record);
    InputDevice* device = findDevice(callArgAtom(0, record), intSub(id, 1));
    callResultInteger(record, device ? device->handle : 0);
}

// A literal name the device lacks is a slip: the code would be -1 for ever.
void builtinInputDeviceKeyCode(CallRecord* record) {
    InputDevice* device = argDevice(record, 1);
    int32_t code = device ? device->inputCode(callArgAtom(0, record)) : 0;
    if (code < 0) {
        std::vector<const char*> names;
        for (int32_t c = 0; c < inputKeyCount; c++)
            if (Atom n = device->inputName(c)) names.push_back(atomName(n));
        std::string what = std::string("input of the ") + atomName(device->name);
        if (!names.empty()) callArgWarnName(0, record, what.c_str(), names);
    }
    callResultInteger(record, code);
}

void builtinInputDeviceKeyName(CallRecord* record) {
    InputDevice* device = argDevice(record, 1);
    callResultAtom(record, device ? device->inputName(callArgInteger(0, record)) : 0);
}

void builtinInputDeviceKeys(CallRecord* record) {
    SharedArray<int32_t> down;
    if (InputDevice* device = argDevice(record, 0)) device->inputsDown(&down);
    callResultIntegers(record, &down);
}

void builtinInputDeviceJoystick(CallRecord* record) {
    InputDevice* device = argDevice(record, 0);
    Vector4 v = device ? device->ownAxis() : Vector4{0, 0, 0, 0};
    callResultVector(record, v.x, v.y, v.z, v.w);
}

void builtinInputStream(CallRecord* record) {
    SharedArray<int32_t> chars = takeTypedChars();
    callResultIntegers(record, &chars);
}

void builtinInputStreamOpen(CallRecord*) { typedCharsOpen(); }

void builtinInputStreamClose(CallRecord*) { typedCharsClose(); }

const ExportBuiltin inputBuiltinRows[] = {
    {"inputDevice", builtinInputDevice, 1, "an"},
    {"inputDeviceKeyCode", builtinInputDeviceKeyCode, 2, "a."},
    {"inputDeviceKeyName", builtinInputDeviceKeyName, 2, "n."},
    {"inputDeviceKeys", builtinInputDeviceKeys, 1},
    {"inputDeviceJoystick", builtinInputDeviceJoystick, 1},
    {"inputStream", builtinInputStream},
    {"inputStreamOpen", builtinInputStreamOpen},
    {"inputStreamClose", builtinInputStreamClose},
};

}  // namespace

const BuiltinTable inputBuiltinTable = inputBuiltinRows;

BuiltinHandler inputBuiltin(const char* name) { return exportBuiltinFind(inputBuiltinTable, name); }
