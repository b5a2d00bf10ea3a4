/*
 * Gives each BIOS drive its path as short text; paths past the last drive are dropped.
 */
#include "programs/linux/shown_paths.h"

#include "platform/linux/cp437_glyphs.h"

std::vector<DiskPathText> shownPaths(const std::vector<std::string>& paths) {
    std::vector<DiskPathText> shown(static_cast<std::size_t>(maxDisks));
    for (std::size_t i = 0; i < paths.size() && i < shown.size(); ++i) {
        std::string text = cp437TextOf(paths[i]);
        // Measured after conversion, in code page bytes. A capacity of 40 would keep the last 37.
        if (text.size() > DiskPathText::capacity) {
            text = "..." + text.substr(text.size() - (DiskPathText::capacity - 3));
        }
        shown[i].appendBytes(text.data(), text.size());
    }
    return shown;
}
