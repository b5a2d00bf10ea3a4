/*
 * Lays out the facts of a run and of one disk as a single PDF page and hands it back as bytes.
 * certificatePdf creates the document, and writeFields puts the texts on it through Page, whose
 * height y_ sinks with each line, so the order of the calls is the order on the page. Names and
 * identities from outside go through winAnsi first, while the German literals are already in the
 * fonts' encoding. A libharu failure on the way is noted in HaruFailure and checked around the
 * saving, not after each call.
 */
#include "programs/linux/certificate.h"

#include <hpdf.h>

#include <cstdio>
#include <vector>

#include "base/program_version.h"
#include "operator/sanitize_texts.h"
#include "platform/linux/disks/disk_argument.h"
#include "platform/linux/utf8_character.h"

namespace {

constexpr std::size_t longestSafeSerial = 40;

// The page: A4, its margins and lines, in points.
constexpr float left = 60;
constexpr float valueColumn = 215;
// PDF heights count upwards from the bottom edge, so the page starts at a high y and each line
// subtracts from it.
constexpr float top = 780;
constexpr float lineStep = 15;
constexpr float sectionStep = 24;
constexpr float labelSize = 10;
constexpr float titleSize = 20;
// 215 + 320 = 535, the x where the section rules and the signature lines end.
constexpr float longestValue = 320;

// Labels that begin with a letter of Latin-1, apart from the hex escape.
constexpr char passesLabel[] =
    "\xdc"
    "berschreibvorg\xe4nge";
// A hex escape takes in every hex digit after it: written in one piece, the f of "fung" would join
// \xfc as \xfcf. Splitting the literal ends the escape.
constexpr char verifyLabel[] =
    "Pr\xfc"
    "fung";

// What libharu said of its last failure; the document is given up then.
struct HaruFailure {
    HPDF_STATUS error = HPDF_OK;
};

// Returns normally, so the calls after a failure still run. A later failure replaces an earlier
// one, which is enough because certificatePdf only compares the field with HPDF_OK.
void noteFailure(HPDF_STATUS error, HPDF_STATUS, void* data) {
    static_cast<HaruFailure*>(data)->error = error;
}

// A text from outside in the fonts' encoding (WinAnsi, which holds
// Latin-1's letters): each UTF-8 character up to U+00FF as its byte, any
// other character, control character or byte that is not UTF-8 as '?'.
std::string winAnsi(const std::string& utf8) {
    std::string text;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto byte = static_cast<uint8_t>(utf8[i]);
        const Utf8Character character = leadingUtf8Character(std::string_view(utf8).substr(i));
        if (byte >= 0x20 && byte < 0x7F) {
            text += static_cast<char>(byte);
        } else if (character.length > 0) {
            constexpr uint32_t firstAfterControls = 0xA0;
            constexpr uint32_t lastLatin = 0xFF;
            // U+0080 to U+009F are control characters and get '?', as do characters above U+00FF;
            // the byte of a kept character equals its code, so U+00E4 becomes E4h.
            const bool latin = character.code >= firstAfterControls && character.code <= lastLatin;
            text += latin ? static_cast<char>(character.code) : '?';
            // The loop's own ++i takes the last byte: for a character of two bytes, i moves one
            // here and one there.
            i += character.length - 1;
        } else {
            // One '?' stands for the broken character as a whole, because the continuation bytes
            // (80h to BFh) behind it are skipped.
            text += '?';
            // The rest of a character that has no byte here.
            while (i + 1 < utf8.size() && (static_cast<uint8_t>(utf8[i + 1]) & 0xC0) == 0x80) {
                ++i;
            }
        }
    }
    return text;
}

// Works on the digits without the sign, so that -123 does not become "-.123". For 1234567 the
// points go in at 4 and then at 1, from the right so that the places still to come do not shift:
// "1.234.567".
std::string number(int64_t value) {
    // Thousands apart by points, as the German reader of the page reads them.
    std::string digits = std::to_string(value < 0 ? -value : value);
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) {
        digits.insert(static_cast<std::size_t>(at), ".");
    }
    return (value < 0 ? "-" : "") + digits;
}

// Relies on the fixed form of the timestamp, with the T at index 10 and the Z as the last
// character.
std::string utcText(const timespec& when) {
    std::string text = utcTimestamp(when);
    // "2026-01-03T16:48:05Z" as "2026-01-03 16:48:05 UTC".
    text[10] = ' ';
    text.back() = ' ';
    return text + "UTC";
}

// The page being written, line after line from the top.
class Page {
  public:
    // The page and the fonts belong to the document, so a Page must not be used after HPDF_Free.
    Page(HPDF_Doc pdf, HPDF_Page page)
        : page_(page),
          regular_(HPDF_GetFont(pdf, "Helvetica", "WinAnsiEncoding")),
          bold_(HPDF_GetFont(pdf, "Helvetica-Bold", "WinAnsiEncoding")) {}

    void title(const std::string& text) {
        put(bold_, titleSize, left, y_, text);
        y_ -= sectionStep + 6;
    }
    void section(const std::string& text) {
        // The field before has already moved y_ one lineStep below its own line. Taking off the
        // difference, 24 - 15 = 9, puts the heading 24 points below that line.
        y_ -= sectionStep - lineStep;
        put(bold_, labelSize + 2, left, y_, text);
        HPDF_Page_SetLineWidth(page_, 0.5f);
        HPDF_Page_MoveTo(page_, left, y_ - 4);
        HPDF_Page_LineTo(page_, 535, y_ - 4);
        HPDF_Page_Stroke(page_);
        // The rule lies 4 points below the heading, so the next line comes 15 points below the
        // rule.
        y_ -= lineStep + 4;
    }
    // A label and its value; a value too long for its column goes on over
    // further lines.
    void field(const std::string& label, const std::string& value) {
        // The label is written once, on the value's first line. An empty value still takes up one
        // line, as the loop body runs before its test.
        put(regular_, labelSize, left, y_, label);
        std::string rest = value;
        do {
            HPDF_REAL width = 0;
            // Counts the bytes that fit into longestValue, which are also characters in this
            // one-byte encoding. HPDF_FALSE breaks between any two characters, so a long serial
            // without blanks can be split as well.
            const HPDF_UINT fits =
                HPDF_Font_MeasureText(regular_, reinterpret_cast<const HPDF_BYTE*>(rest.c_str()),
                                      static_cast<HPDF_UINT>(rest.size()), longestValue, labelSize,
                                      0, 0, HPDF_FALSE, &width);
            // When nothing is said to fit, the whole rest is written at once; taking 0 bytes would
            // keep the loop going for ever.
            const std::size_t taken = fits == 0 ? rest.size() : fits;
            put(bold_, labelSize, valueColumn, y_, rest.substr(0, taken));
            rest.erase(0, taken);
            y_ -= lineStep;
        } while (!rest.empty());
    }
    void signatureLine(const std::string& who) {
        // Room to sign above the rule. y_ stays on the rule and the captions hang 11 points below
        // it, so a second signature line has 34 - 11 = 23 points between those captions and its
        // own rule.
        y_ -= 34;
        HPDF_Page_SetLineWidth(page_, 0.7f);
        HPDF_Page_MoveTo(page_, left, y_);
        HPDF_Page_LineTo(page_, 290, y_);
        HPDF_Page_MoveTo(page_, 330, y_);
        HPDF_Page_LineTo(page_, 535, y_);
        HPDF_Page_Stroke(page_);
        put(regular_, labelSize - 1, left, y_ - 11, who + ": Name, Unterschrift");
        put(regular_, labelSize - 1, 330, y_ - 11, "Ort, Datum");
    }
    // Stands at a fixed height and leaves y_ alone, so it can be written at any point.
    void footer(const std::string& text) { put(regular_, labelSize - 2, left, 40, text); }

  private:
    // Each text gets its own text object, closed again at once, because the lines that section and
    // signatureLine draw are not allowed inside one.
    void put(HPDF_Font font, float size, float x, float y, const std::string& text) {
        HPDF_Page_BeginText(page_);
        HPDF_Page_SetFontAndSize(page_, font, size);
        HPDF_Page_TextOut(page_, x, y, text.c_str());
        HPDF_Page_EndText(page_);
    }

    HPDF_Page page_;
    HPDF_Font regular_;
    HPDF_Font bold_;
    float y_ = top;
};

// Takes every result but complete as erased with errors, so the disk must be one that certified
// accepts.
std::string resultText(const DiskRecordFacts& disk) {
    return disk.result == DiskResult::complete ? "vollst\xe4ndig gel\xf6scht, ohne Fehler"
                                               : "gel\xf6scht, mit Fehlern";
}

std::string patternText(Pattern pattern) {
    switch (pattern) {
        case Pattern::ones:
            return "FFh";
        case Pattern::random:
            return "Zufall";
        case Pattern::complement:
            return "Komplement";
        case Pattern::zeros:
            // Leaves the switch for the return at the end, which gives the function a value on
            // every path.
            break;
    }
    return "00h";
}

// Expects UTF-8 as it came from outside: text already converted must not pass through here again,
// as its single bytes for umlauts are no longer UTF-8.
std::string orNone(const std::string& text) {
    return text.empty() ? "-" : winAnsi(text);
}

// The drive's own erase where one was asked for (its kind in ASCII, as the
// report gives it); empty where none was.
std::string sanitizeText(const DiskSanitize<true>& sanitize) {
    const SanitizeKindText kind =
        sanitizeKindText(sanitize.command, sanitize.method, sanitize.resumed);
    // Built from the length, so the kind's bytes need no closing null.
    const std::string name(kind.bytes, kind.length);
    switch (sanitize.result) {
        case SanitizeResult::notAsked:
            return "";
        case SanitizeResult::notOffered:
            return "vom Laufwerk nicht angeboten";
        case SanitizeResult::refused:
            return name + ", vom Laufwerk abgelehnt";
        case SanitizeResult::failed:
            return name + ", fehlgeschlagen";
        case SanitizeResult::succeeded:
            break;
    }
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f", static_cast<double>(sanitize.seconds));
    return name + ", erfolgreich, Dauer " + seconds + " s";
}

void writeFields(Page& page, const RunFacts& run, const DiskRecordFacts& disk) {
    const DiskRecord& record = *disk.disk;
    page.title("L\xf6schzertifikat");
    page.field("Record-ID", disk.recordId);
    // Steps over the first character of the version text; the parentheses keep the 1 an offset
    // into it.
    page.field("Programm", std::string("Kehrwerk ") + (programVersion + 1));

    page.section("Rechner");
    page.field("Hostname", orNone(run.machine.hostName));
    page.field("Hersteller / Produkt",
               orNone(run.machine.vendor) + " / " + orNone(run.machine.product));
    page.field("Seriennummer", orNone(run.machine.serial));
    page.field("Boot-ID", orNone(run.machine.bootId));

    page.section("Datentr\xe4ger");
    page.field("Ger\xe4t", winAnsi(disk.path));
    page.field("Bus", orNone(disk.facts.bus));
    page.field("Modell", orNone(disk.identity.model));
    page.field("Seriennummer", orNone(disk.identity.serial));
    page.field("Firmware", orNone(disk.identity.firmware));
    char gigabytes[32];
    std::snprintf(gigabytes, sizeof gigabytes, "%.3f", capacityGigabytes(record));
    page.field(
        "Gr\xf6\xdf"
        "e",
        number(record.sectorCount) + " Sektoren zu " + number(record.bytesPerSector) + " Bytes (" +
            gigabytes + " GB)");
    // For a total of 2048 with only byDco above 0 this reads "2.048 (DCO), nicht gelöscht".
    page.field("Verborgene Sektoren",
               record.hidden.total() == 0
                   ? std::string("keine")
                   : number(record.hidden.total()) + " (" +
                         (record.hidden.byHpa > 0 && record.hidden.byDco > 0 ? "HPA und DCO"
                          : record.hidden.byHpa > 0                          ? "HPA"
                                                                             : "DCO") +
                         "), nicht gel\xf6scht");
    if (record.beyondBios > 0) {
        page.field("Vom BIOS nicht erreicht",
                   number(record.beyondBios) + " Sektoren, nicht gel\xf6scht");
    }

    page.section("Verfahren");
    const EraseSettings& settings = run.settings;
    std::string patterns;
    for (int16_t pass = 1; pass <= settings.passCount; ++pass) {
        patterns += (pass > 1 ? ", " : "") + patternText(patternOf(pass, settings.passCount));
    }
    page.field(passesLabel, std::to_string(settings.passCount) + ": " + patterns);
    // With 3 passes of which 2 are unverified, 1 is left and the text is "dem letzten Vorgang";
    // with 7 and 4 it is "den letzten 3 Vorgängen". No unverified pass is tested first, so a run
    // of one verified pass reads "jedem Vorgang".
    const int verified = settings.passCount - settings.unverifiedPasses;
    const std::string after = settings.unverifiedPasses == 0 ? "jedem Vorgang"
                              : verified == 1
                                  ? "dem letzten Vorgang"
                                  : "den letzten " + std::to_string(verified) + " Vorg\xe4ngen";
    page.field(verifyLabel, settings.verifyCount == 0
                                ? std::string("keine")
                                : std::to_string(settings.verifyCount) +
                                      "-mal Lesen und Vergleichen nach " + after);
    // An empty text means that no erase by the drive was asked for, and the page then has no such
    // line.
    if (const std::string own = sanitizeText(disk.disk->sanitize); !own.empty()) {
        page.field("Eigenes L\xf6schen des Laufwerks", own);
    }
    page.field("Beginn", utcText(run.start));
    page.field("Ende", utcText(run.end));
    page.field("Uhr des Rechners", run.clockSynchronised
                                       ? "mit einer Zeitquelle abgeglichen"
                                       : "nicht abgeglichen (eigene Uhr des Rechners)");

    page.section("Ergebnis");
    page.field("Ergebnis", resultText(disk));
    page.field("Gefundene Fehler", number(record.errorCount));
    // Sector 0 is a valid place for an error, so a negative number stands for none.
    if (disk.firstError >= 0) {
        page.field("Erster / letzter Fehler",
                   "LBA " + number(disk.firstError) + " / LBA " + number(disk.lastError));
    }
    page.field("Nicht gel\xf6schte Sektoren", number(disk.sectorsLeft));

    page.section("Best\xe4tigung");
    page.signatureLine("Bediener");
    page.signatureLine("Zeuge");
    page.footer("Kehrwerk " + std::string(programVersion + 1) + "  \xb7  Record-ID " +
                disk.recordId + "  \xb7  der Datensatz der L\xf6schung tr\xe4gt dieselbe ID");
}

}  // namespace

bool certified(const DiskRecordFacts& disk) {
    return disk.result == DiskResult::complete || disk.result == DiskResult::withErrors;
}

std::string certificateName(const DiskRecordFacts& disk) {
    std::string serial;
    // Goes byte by byte, so a character of two UTF-8 bytes leaves two '_'.
    for (const char c : disk.identity.serial) {
        const bool kept = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
                          (c >= 'A' && c <= 'Z') || c == '-' || c == '_' || c == '.';
        serial += kept ? c : '_';
    }
    // Without the blanks that pad it, and no hidden file.
    while (!serial.empty() && (serial.back() == '_' || serial.back() == '.')) {
        // A serial "AB 12  " has become "AB_12__" and ends up as "AB_12"; one of blanks alone ends
        // up empty and is named "no-serial".
        serial.pop_back();
    }
    while (!serial.empty() && (serial.front() == '_' || serial.front() == '.')) {
        serial.erase(0, 1);
    }
    // Cut after the trimming, so that padding in front does not use up the 40 characters.
    serial = serial.substr(0, longestSafeSerial);
    return disk.recordId + "_" + (serial.empty() ? "no-serial" : serial) + ".pdf";
}

std::string certificatePdf(const RunFacts& run, const DiskRecordFacts& disk) {
    // Handed to libharu by address, so it has to live until HPDF_Free.
    HaruFailure failure;
    HPDF_Doc pdf = HPDF_New(noteFailure, &failure);
    if (pdf == nullptr) {
        return {};
    }
    // Set before HPDF_AddPage, because libharu gives a page its compression when the page is
    // added.
    HPDF_SetCompressionMode(pdf, HPDF_COMP_ALL);
    HPDF_SetInfoAttr(pdf, HPDF_INFO_CREATOR, "kehrwerk");
    HPDF_SetInfoAttr(pdf, HPDF_INFO_TITLE, ("L\xf6schzertifikat " + disk.recordId).c_str());
    HPDF_Page page = HPDF_AddPage(pdf);
    HPDF_Page_SetSize(page, HPDF_PAGE_SIZE_A4, HPDF_PAGE_PORTRAIT);
    Page writer(pdf, page);
    writeFields(writer, run, disk);
    std::string bytes;
    if (failure.error == HPDF_OK && HPDF_SaveToStream(pdf) == HPDF_OK) {
        bytes.resize(HPDF_GetStreamSize(pdf));
        // Goes in as the room in the buffer and comes back as the number of bytes read.
        HPDF_UINT32 size = static_cast<HPDF_UINT32>(bytes.size());
        HPDF_ResetStream(pdf);
        // Reading up to the end can report the end of the stream although all bytes arrived, so
        // another status drops the result only together with a short count.
        if (HPDF_ReadFromStream(pdf, reinterpret_cast<HPDF_BYTE*>(bytes.data()), &size) !=
                HPDF_OK &&
            size != bytes.size()) {
            bytes.clear();
        }
    }
    // Saving and reading can fail too, and the handler notes it after the first test, so the field
    // is looked at again.
    if (failure.error != HPDF_OK) {
        bytes.clear();
    }
    HPDF_Free(pdf);
    return bytes;
}
