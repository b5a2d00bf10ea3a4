/*
 * Checks two one-line texts built from a ReportPlace: the question whether to save to the log
 * file, and the line that tells why a file operation failed. Both take the name from shownName and
 * have a width limit. A name that is too long is cut and ended with "..." so that the words around
 * it stay whole.
 */
#include "operator/report_questions.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/file_error.h"

namespace {

TEST(ReportQuestion, NamesTheFileAndCutsANameThatLeavesItNoRoom) {
    // The fixed words take 26 columns before the name and 11 after it, which leaves 33 of the 70.
    // name32 plus "x" just fits; with "xy" it has 34, so 30 characters and the dots remain.
    const std::string name32 = "abcdefghij-abcdefghij-abcdefghij";
    const struct {
        std::string name;
        std::string question;
    } cases[] = {
        {"KEHRWERK.LOG", "Vorgang in Protokolldatei KEHRWERK.LOG speichern?"},
        {"rack7.log", "Vorgang in Protokolldatei rack7.log speichern?"},
        {name32 + "x", "Vorgang in Protokolldatei " + name32 + "x speichern?"},
        {name32 + "xy", "Vorgang in Protokolldatei abcdefghij-abcdefghij-abcdefgh... speichern?"},
        {std::string(80, 'n'),
         "Vorgang in Protokolldatei " + std::string(30, 'n') + "... speichern?"},
    };
    for (const auto& c : cases) {
        ReportPlace place;
        place.shownName = ReportName().appendBytes(c.name.data(), c.name.size());
        const Text question = reportQuestion(place);
        EXPECT_EQ(std::string(question.bytes, question.length), c.question);
        EXPECT_LE(question.length, 70);
    }
    // A default ReportPlace already names KEHRWERK.LOG: 26 + 12 + 11 = 49 bytes.
    EXPECT_EQ(std::string(reportQuestion(ReportPlace{}).bytes, 49),
              "Vorgang in Protokolldatei KEHRWERK.LOG speichern?");
}

TEST(FileFailureLine, NamesTheFileAndWhatTheErrorNumberMeans) {
    const struct {
        int16_t number;
        // Some literals are split after an umlaut because the hex escape would swallow a following
        // b or f.
        std::string line;
    } cases[] = {
        {file_error::deviceTimeout,
         "a.log: Zeit\x81"
         "berschreitung am Ger\x84t"},
        {file_error::deviceFault, "a.log: Ger\x84tefehler"},
        {file_error::notOpen,
         "a.log: Datei nicht ge\x94"
         "ffnet"},
        {file_error::ioError, "a.log: Ein-/Ausgabefehler"},
        {file_error::diskFull, "a.log: Datentr\x84ger voll"},
        {file_error::tooManyFiles, "a.log: zu viele Dateien offen oder Verzeichnis voll"},
        {file_error::deviceUnavailable, "a.log: Ger\x84t nicht verf\x81gbar"},
        {file_error::permissionDenied, "a.log: Zugriff verweigert"},
        {file_error::diskNotReady, "a.log: Laufwerk nicht bereit"},
        {file_error::mediaError, "a.log: Datentr\x84gerfehler"},
        {file_error::accessError, "a.log: Pfad- oder Dateizugriffsfehler"},
        {file_error::pathNotFound, "a.log: Pfad nicht gefunden"},
        {99, "a.log: Fehler 99"},
    };
    ReportPlace place;
    place.shownName = "a.log";
    // A number without a text of its own, here 99, is shown as a number.
    for (const auto& c : cases) {
        const Text line = fileFailureLine(place, c.number);
        EXPECT_EQ(std::string(line.bytes, line.length), c.line) << c.number;
    }
    // A long name leaves the cause its room on the 80 columns.
    place.shownName = ReportName().appendBytes(std::string(80, 'n').data(), 80);
    // The cause takes 44 columns and ": " takes 2, so the name gets 34: 31 characters and the
    // dots.
    const Text line = fileFailureLine(place, file_error::tooManyFiles);
    EXPECT_EQ(std::string(line.bytes, line.length),
              std::string(31, 'n') + "...: zu viele Dateien offen oder Verzeichnis voll");
}

}  // namespace
