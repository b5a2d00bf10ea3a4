// The PC speaker of a Linux machine.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class Speaker {
  public:
    // `bell` sounds when the machine has no speaker the program may use.
    explicit Speaker(std::function<void()> bell);
    Speaker(const Speaker&) = delete;
    Speaker& operator=(const Speaker&) = delete;
    ~Speaker();

    // Finds the speaker: the input event device of the PC speaker, else the
    // tone ioctl of the Linux virtual console on standard input, else the
    // bell. Without calling this, only the bell is used.
    void open();

    // Sounds `frequency` Hz and returns after `seconds`, whatever sounded;
    // frequency 0 is a rest.
    void play(int16_t frequency, double seconds);

  private:
    enum class Kind { bell, eventDevice, consoleIoctl };

    void startTone(int16_t frequency, double seconds);
    void stopTone();

    std::function<void()> bell_;
    Kind kind_ = Kind::bell;
    int fd_ = -1;
};

// The event device of the PC speaker, found through /dev/input/by-path or
// the kernel's list of input devices; empty when there is none.
std::string findSpeakerEventDevice();

// Sleeps for `seconds`, going on after signals until the time has passed.
void sleepFor(double seconds);
