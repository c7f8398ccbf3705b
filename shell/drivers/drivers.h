#pragma once
// The platform back-ends a program runs on, named in one place: each
// program's main (the tests' global environment, a fuzz target's set-up)
// hands its set to driversUse before anything else. Until then every layer
// runs on its dummy.
struct VideoDriver;
struct AudioDriver;
struct HttpDriver;
struct FontDriver;

struct Drivers {
    const VideoDriver* video;
    const AudioDriver* audio;
    const HttpDriver* http;
    const FontDriver* font;
};

void driversUse(const Drivers& drivers);
