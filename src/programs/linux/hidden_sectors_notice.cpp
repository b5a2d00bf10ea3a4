/*
 * Builds the notice from the two counts alone, HPA named before DCO; a total of one, all by DCO,
 * gives "PATH: 1 sector hidden by DCO was not erased".
 */
#include "programs/linux/hidden_sectors_notice.h"

std::string hiddenSectorsNotice(const std::string& path, const HiddenSectors& hidden, bool erased) {
    if (hidden.total() <= 0) {
        return {};
    }
    std::string kind;
    if (hidden.byHpa > 0) {
        kind = "HPA";
    }
    if (hidden.byDco > 0) {
        kind += kind.empty() ? "DCO" : " and DCO";
    }
    const bool one = hidden.total() == 1;
    return path + ": " + std::to_string(hidden.total()) +
           (one ? " sector hidden by " : " sectors hidden by ") + kind +
           (erased ? (one ? " was not erased" : " were not erased") : " (the disk was not erased)");
}
