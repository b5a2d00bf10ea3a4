// Scratch files for the Linux disk tests: a folder removed afterwards, image
// files, and the bytes a file holds.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Sector contents that tell every sector and every write apart: the sector's
// number in its first eight bytes, `mark` in all the others.
inline void stampSectors(uint8_t* data, int64_t first, int64_t count, uint16_t sectorBytes,
                         uint8_t mark) {
    for (int64_t k = 0; k < count; ++k) {
        uint8_t* sector = data + k * sectorBytes;
        std::memset(sector, mark, sectorBytes);
        const auto number = static_cast<uint64_t>(first + k);
        for (int i = 0; i < 8; ++i) {
            sector[i] = static_cast<uint8_t>(number >> (8 * i));
        }
    }
}

// The first of the `count` sectors from `first` on that `data` does not hold
// as stamped with `mark`; -1 when all are.
inline int64_t firstUnstamped(const uint8_t* data, int64_t first, int64_t count,
                              uint16_t sectorBytes, uint8_t mark) {
    std::vector<uint8_t> expected(sectorBytes);
    for (int64_t k = 0; k < count; ++k) {
        stampSectors(expected.data(), first + k, 1, sectorBytes, mark);
        if (std::memcmp(data + k * sectorBytes, expected.data(), sectorBytes) != 0) {
            return first + k;
        }
    }
    return -1;
}

class ScratchFolder {
  public:
    ScratchFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "kehrwerk-disk-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) {
            path_ = pattern;
        }
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    std::string file(const std::string& name) const { return (path_ / name).string(); }

    // An image of `bytes` bytes, each the low byte of its offset / 512 + 1,
    // so that every sector can be told from its neighbours.
    std::string image(const std::string& name, std::size_t bytes) const {
        std::vector<uint8_t> data(bytes);
        for (std::size_t i = 0; i < bytes; ++i) {
            data[i] = static_cast<uint8_t>(i / 512 + 1);
        }
        writeBytes(file(name), data);
        return file(name);
    }

    // An image of `sectors` sectors, each stamped with `mark`.
    std::string stampedImage(const std::string& name, int64_t sectors, uint16_t sectorBytes,
                             uint8_t mark) const {
        std::vector<uint8_t> data(static_cast<std::size_t>(sectors) * sectorBytes);
        stampSectors(data.data(), 0, sectors, sectorBytes, mark);
        writeBytes(file(name), data);
        return file(name);
    }

    static void writeBytes(const std::string& path, const std::vector<uint8_t>& data) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data.data()),
                  static_cast<std::streamsize>(data.size()));
    }

    static std::vector<uint8_t> readBytes(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in),
                                    std::istreambuf_iterator<char>());
    }

  private:
    std::filesystem::path path_;
};
