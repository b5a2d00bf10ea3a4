/*
 * Sounds one tone at a time by one of three means and keeps its timing in the calling thread.
 * open() settles the means once, in order of preference, and leaves it in `kind_` and `fd_`;
 * without it the bell stays in use. play() then starts the tone, sleeps and stops it, and a means
 * that fails for one tone falls back to the bell for that tone alone.
 */
#include "platform/linux/speaker.h"
#include "platform/linux/kernel_files.h"

#include <fcntl.h>
#include <glob.h>
#include <linux/input.h>
#include <linux/kd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <ctime>
#include <sstream>
#include <utility>

namespace {
// The frequency of the PC's timer chip, which the console divides.
constexpr long timerFrequency = 1193180;
constexpr char speakerDeviceName[] = "PC Speaker";

bool sendEvent(int fd, uint16_t type, uint16_t code, int32_t value) {
    input_event event{};
    event.type = type;
    event.code = code;
    event.value = value;
    return write(fd, &event, sizeof event) == static_cast<ssize_t>(sizeof event);
}

bool isVirtualConsole(int fd) {
    char type = 0;
    return ioctl(fd, KDGKBTYPE, &type) == 0;
}
}  // namespace

// The by-path link is tried first; the kernel's list is read only when no link matches. There, a
// name line sets or clears `speaker`, which holds for the handler lines after it. "H: Handlers=kbd
// event5 " gives "/dev/input/event5".
std::string findSpeakerEventDevice() {
    glob_t found{};
    std::string path;
    if (glob("/dev/input/by-path/*pcspkr*event*", 0, nullptr, &found) == 0 && found.gl_pathc > 0) {
        path = found.gl_pathv[0];
    }
    globfree(&found);
    if (!path.empty()) {
        return path;
    }
    // Blocks of "N: Name=..." and "H: Handlers=... eventN ..." lines.
    std::istringstream devices(kernelFileText("/proc/bus/input/devices"));
    std::string line;
    bool speaker = false;
    while (std::getline(devices, line)) {
        if (line.rfind("N: Name=", 0) == 0) {
            speaker = line.find(speakerDeviceName) != std::string::npos;
        } else if (speaker && line.rfind("H: Handlers=", 0) == 0) {
            const std::size_t at = line.find("event");
            if (at != std::string::npos) {
                const std::size_t end = line.find(' ', at);
                return "/dev/input/" + line.substr(at, end == std::string::npos ? end : end - at);
            }
        }
    }
    return "";
}

void sleepFor(double seconds) {
    if (!(seconds > 0)) {
        return;
    }
    timespec remaining{};
    remaining.tv_sec = static_cast<time_t>(seconds);
    remaining.tv_nsec = static_cast<long>((seconds - static_cast<double>(remaining.tv_sec)) * 1e9);
    // nanosleep writes the time left back into `remaining`, so a signal does not start the sleep
    // over.
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
    }
}

Speaker::Speaker(std::function<void()> bell) : bell_(std::move(bell)) {}

Speaker::~Speaker() {
    // Only the event device was opened here. In the console case `fd_` is standard input, which
    // must stay open.
    if (kind_ == Kind::eventDevice && fd_ >= 0) {
        stopTone();
        close(fd_);
    }
}

void Speaker::open() {
    const std::string device = findSpeakerEventDevice();
    if (!device.empty()) {
        const int fd = ::open(device.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd >= 0) {
            fd_ = fd;
            kind_ = Kind::eventDevice;
            return;
        }
    }
    if (isVirtualConsole(STDIN_FILENO)) {
        fd_ = STDIN_FILENO;
        kind_ = Kind::consoleIoctl;
    }
}

void Speaker::startTone(int16_t frequency, double seconds) {
    switch (kind_) {
        case Kind::eventDevice:
            if (sendEvent(fd_, EV_SND, SND_TONE, frequency)) {
                return;
            }
            break;
        case Kind::consoleIoctl: {
            // Length in milliseconds in the high half, timer divisor in the low.
            const unsigned long milliseconds =
                static_cast<unsigned long>(std::lround(seconds * 1000));
            // play() passes only frequencies above 0, so this never divides by zero. 440 Hz gives
            // 2711; 18 Hz gives 66287, which is capped so that it does not spill into the
            // milliseconds.
            unsigned long divisor = static_cast<unsigned long>(timerFrequency / frequency);
            if (divisor > 0xFFFF) {
                divisor = 0xFFFF;
            }
            if (ioctl(fd_, KDMKTONE, (milliseconds << 16) | divisor) == 0) {
                return;
            }
            break;
        }
        case Kind::bell:
            break;
    }
    if (bell_) {
        bell_();
    }
}

void Speaker::stopTone() {
    // The console ends its tone by itself after the milliseconds it was given; an event device
    // sounds until it gets the value 0.
    if (kind_ == Kind::eventDevice) {
        sendEvent(fd_, EV_SND, SND_TONE, 0);
    }
}

void Speaker::play(int16_t frequency, double seconds) {
    if (frequency > 0) {
        startTone(frequency, seconds);
    }
    sleepFor(seconds);
    if (frequency > 0) {
        stopTone();
    }
}
