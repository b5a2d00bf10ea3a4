// A file descriptor closed at the end of its owner's scope, unless handed on.
#pragma once

#include <unistd.h>

#include <utility>

class OwnedFd {
  public:
    explicit OwnedFd(int fd) : fd_(fd) {}
    ~OwnedFd() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    OwnedFd(const OwnedFd&) = delete;
    OwnedFd& operator=(const OwnedFd&) = delete;
    int get() const { return fd_; }
    // Hands the descriptor on: the caller closes it.
    int release() { return std::exchange(fd_, -1); }

  private:
    int fd_;
};
