/*
 * Draws the disk list on a simulated 80-column screen and reads the cells back, characters and
 * attributes both. The ListedDisks tests put disks into a simulated machine, scan them into a
 * table and draw one page of it, so disks have to be added before the scan and the scan has to
 * come before the drawing. The other tests fill a table by hand to reach the selection mark and
 * the notes on a disk's third row directly. Rows and columns count from 1, and a disk's place on
 * the page decides its rows.
 */
#include "operator/disk_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "operator/disk_texts.h"
#include "platform/pc/faulty_disk.h"
#include "platform/sim/sim_platform.h"
#include "scanned_disks.h"
#include "screen_expectations.h"

namespace {

// Takes whatever text type has bytes and a length. The length bounds the copy, so trailing spaces
// stay in and the comparisons check the padding too.
std::string text(const auto& t) {
    return std::string(t.bytes, t.length);
}
// s must not be longer than width: the subtraction is unsigned and would wrap to a huge count, at
// which std::string throws.
std::string padded(const std::string& s, std::size_t width) {
    return s + std::string(width - s.size(), ' ');
}

// Disks as the scan finds them, and the list the start screen draws of them.
class ListedDisks : public ::testing::Test {
  protected:
    // Call this after the last disk was added; a disk added later is in neither the table nor the
    // drawing.
    void listed() {
        scanned.scan();
        drawDiskList(console, table, ListPage{});
    }

    // Both ends are inclusive. With last below first nothing is checked, which the test of empty
    // notes relies on.
    void expectAttributes(int16_t row, int16_t first, int16_t last, uint8_t attribute) const {
        for (int16_t column = first; column <= last; ++column) {
            EXPECT_EQ(sim.cell(row, column).attribute, attribute)
                << "row " << row << ", column " << column;
        }
    }

    // Has to stay the first member: sim and table refer into it and console is built on sim, and
    // members are initialised in the order of their declaration.
    ScannedDisks scanned;
    SimPlatform& sim = scanned.sim;
    DiskTable& table = scanned.table;
    Console console{sim};
};

TEST_F(ListedDisks, EachDiskHasItsRowsWithItsModeGeometryAndIdentity) {
    SimDiskConfig first;
    first.sectorCount = 1000000;
    // The order is model, serial number, firmware. This serial number fills its 20 columns with
    // its leading spaces, which the list must keep.
    first.identity = {"WDC WD1600JS-00MHB0", "     WD-WCANM1234567", "02.01C03"};
    scanned.disk(first);
    scanned.disk(2000000, BiosMode::chsOnly);
    SimDiskConfig third;
    third.sectorCount = 312581808;
    third.identity = {"ST3160812AS", "5LS1ABCD", "3.AAH"};
    scanned.disk(third);
    listed();

    ASSERT_EQ(table.diskCount, 3);
    struct Rows {
        std::string first;
        std::string second;
    };
    // A disk reached only by CHS shows what its geometry covers: 992 x 32 x 63 = 1999872 of its
    // 2000000 sectors. With LBA the full count stands, though 992 x 16 x 63 would give only
    // 999936. A GB is 2^30 bytes: 1000000 x 512 bytes are 0.477 GB.
    const Rows rows[] = {
        {"80h (C:\\) LBA30h        1000000      512   992/16/63       0.477 GB 02.01C03",
         "Modell:" + padded("WDC WD1600JS-00MHB0", 40) + " Serienr.:     WD-WCANM1234567"},
        {"81h (D:\\) OLDCHS        1999872      512   992/32/63       0.954 GB 1.0     ",
         "Modell:" + padded("SIM-DISK", 40) + " Serienr.:" + padded("SIM0001", 20)},
        {"82h (E:\\) LBA30h      312581808      512   1024/255/63   149.051 GB 3.AAH   ",
         "Modell:" + padded("ST3160812AS", 40) + " Serienr.:" + padded("5LS1ABCD", 20)},
    };
    for (int16_t d = 0; d < 3; ++d) {
        SCOPED_TRACE("disk " + std::to_string(d));
        // Each disk has three rows from row 14 on, so these begin at 14, 17 and 20. The third row
        // of each stays blank because nothing is hidden here.
        const auto row = static_cast<int16_t>(3 * d + 14);
        EXPECT_EQ(sim.rowText(row), " \xFA" + rows[d].first + "  ");
        EXPECT_EQ(sim.rowText(row + 1), "  " + rows[d].second + " ");
        // The low digit of an attribute is the foreground: the mark is dark grey, the values are
        // white and the two labels have a colour of their own. Columns 10 to 49 hold the 40 of the
        // model, 60 to 79 the 20 of the serial number.
        expectAttributes(row, 2, 2, 0x08);
        expectAttributes(row, 3, 78, 0x0F);
        expectAttributes(row + 1, 3, 9, 0x05);
        expectAttributes(row + 1, 10, 49, 0x0F);
        expectAttributes(row + 1, 50, 59, 0x05);
        expectAttributes(row + 1, 60, 79, 0x0F);
        EXPECT_EQ(sim.rowText(row + 2), std::string(80, ' '));
    }
    // Row 23 would be the first row of a fourth disk.
    EXPECT_EQ(sim.rowText(23), std::string(80, ' '));
}

TEST_F(ListedDisks, AHugeDiskIsListedWhole) {
    // 2^31 is one more than a signed 32-bit integer holds, so a count narrowed on its way to the
    // screen would show here. 2^31 x 512 bytes = 2^40 bytes, which are 1024.000 GB.
    scanned.disk(int64_t{1} << 31);
    listed();
    EXPECT_EQ(sim.textAt(14, 13, 58), "LBA30h     2147483648      512   1024/255/63  1024.000 GB ");
}

TEST_F(ListedDisks, UnknownGeometryIsPaddedAndGreyBeforeAnyGeometryAnswered) {
    scanned.disk(1000000);
    scanned.disk(1000000);
    scanned.disk(1000000);
    // 80h: no geometry yet, so grey; 81h: inside the BIOS's count of two;
    // 82h: beyond it.
    sim.answerBios = [this](uint8_t interrupt, const BiosRegisters& in, BiosRegisters& out) {
        // Only function 08h, which asks for the drive parameters, is answered here.
        if (interrupt != diskInterrupt || highByte(in.ax) != 0x08) {
            return false;
        }
        // The simulated service fills in a complete answer first, and only the part under test is
        // changed afterwards. The drive number is taken from in.dx, since the low byte of out.dx
        // holds the number of drives by then.
        sim.diskService().call(in, out);
        if (lowByte(in.dx) == 0x80) {
            // The carry flag reports the failure, with status 01h in the high byte of ax.
            out.ax = 0x0100;
            out.flags |= carryFlag;
        } else {
            // The low byte becomes a count of two drives, and the high byte keeps the highest head
            // number.
            out.dx = makeWord(highByte(out.dx), 2);
        }
        return true;
    };
    listed();
    ASSERT_EQ(table.diskCount, 3);
    // The question marks are padded to the 11 columns of the widest geometry, such as 1024/255/63,
    // so that the size behind them keeps its column. The size is still known because it comes from
    // the sector count.
    EXPECT_EQ(sim.textAt(14, 46, 11), "?/?/?      ");
    EXPECT_EQ(sim.textAt(14, 57, 14), "     0.477 GB ");
    // Grey reaches the values of both rows, while the labels keep their colour.
    expectAttributes(14, 3, 78, 0x07);
    expectAttributes(15, 10, 49, 0x07);
    expectAttributes(15, 3, 9, 0x05);
    expectAttributes(17, 3, 78, 0x0F);
    expectAttributes(20, 3, 78, 0x07);
    expectAttributes(21, 60, 79, 0x07);
}

TEST_F(ListedDisks, DisksTakeTheRowsOfTheirIndexNotOfTheirDriveNumber) {
    // Drive 81h is left out of the table, so the disk with index 1 is 82h. It takes row 17 and
    // letter D, and 84h, with index 3, takes row 23 and letter F. The sixth drive, 85h, has index
    // 4 and falls on the next page.
    scanned.disk(1000000);
    scanned.disk(0, BiosMode::chsOnly);  // not listed
    for (int i = 0; i < 4; ++i) {
        scanned.disk(1000000 + i * 1008);
    }
    listed();
    // The literal is split because a hexadecimal escape takes every hex digit after it: written in
    // one piece, the 82 of the drive number would become part of the escape.
    EXPECT_EQ(sim.textAt(17, 2, 10),
              "\xFA"
              "82h (D:\\)");
    EXPECT_EQ(sim.textAt(23, 3, 9), "84h (F:\\)");
}

TEST_F(ListedDisks, AnEmptyTableDrawsNothing) {
    listed();
    for (int16_t row = 1; row <= screenRows; ++row) {
        EXPECT_EQ(sim.rowText(row), std::string(80, ' ')) << row;
    }
}

TEST_F(ListedDisks, AFailingIdentifyShowsTheAxInTheModelText) {
    SimDisk inner(1000000);
    DiskFaults faults;
    // This ax value is expected back as four hex digits in the model text.
    faults.identifyFailureAx = 0x0186;
    FaultyDisk faulty(inner, faults);
    sim.addDisk(faulty);
    listed();
    const DiskRecord& record = table.records[0];
    // The substitutes have the widths of the real fields, 8, 40 and 20 columns, so a disk that
    // cannot be identified does not shift its rows.
    EXPECT_EQ(text(shownFirmware(record)), "<unbek.>");
    EXPECT_EQ(text(shownModel(record)), " <unbekannt; IBM-PC noetig! Code=0186h> ");
    EXPECT_EQ(text(shownSerial(record)), " <unbekannt>        ");
    EXPECT_EQ(sim.textAt(14, 71, 8), "<unbek.>");
    EXPECT_EQ(sim.textAt(15, 3, 77),
              "Modell: <unbekannt; IBM-PC noetig! Code=0186h>  Serienr.: <unbekannt>        ");
}

TEST_F(ListedDisks, HiddenSectorsAreWarnedOfOnTheDisksThirdRow) {
    struct Case {
        // The first number is what the HPA hides, the second what the DCO hides.
        HiddenSectors told;
        std::string note;  // on row 3d+16 from column 2
    };
    const std::string notErased = " verborgen, werden nicht gel\x94scht";
    const Case cases[] = {
        {{12345, 0}, "Achtung: 12345 Sektoren von HPA" + notErased},
        {{1, 0}, "Achtung: 1 Sektor von HPA verborgen, wird nicht gel\x94scht"},
        {{}, ""},
        // The most an ATA drive can hide by both: the widest note, through column 79.
        {{maxHiddenSectors, maxHiddenSectors},
         "Achtung: 562949953421312 Sektoren von HPA+DCO" + notErased},
        // More than a drive can address is bounded; a negative count is none.
        {{-7, INT64_MAX}, "Achtung: 281474976710656 Sektoren von DCO" + notErased},
    };
    // One machine holds all the cases, so the index of a case is also the index of its disk.
    for (const Case& c : cases) {
        SimDiskConfig config;
        config.sectorCount = 1000000;
        config.hidden = c.told;
        scanned.disk(config);
    }
    listed();
    ASSERT_EQ(table.diskCount, 5);
    for (int16_t d = 0; d < 5; ++d) {
        SCOPED_TRACE("disk " + std::to_string(d));
        const Case& c = cases[d];
        // The fifth on the second page, in the first place.
        if (d == 4) {
            // The page is given by the index of its first disk, not by a page number.
            drawDiskList(console, table, {4});
        }
        const auto row = static_cast<int16_t>(3 * (d % 4) + 16);
        // The note has columns 2 to 79 at most. The check also has to come before padded, which
        // cannot take a text longer than its width.
        ASSERT_LE(c.note.size(), 78u);
        EXPECT_EQ(sim.rowText(row), " " + padded(c.note, 79));
        // For an empty note this range ends before it begins, and the next line then covers the
        // row from column 2 on.
        expectAttributes(row, 2, static_cast<int16_t>(1 + c.note.size()), 0x0C);
        expectAttributes(row, static_cast<int16_t>(2 + c.note.size()), 80, 0x07);
        // The list rows above are as without hidden sectors.
        EXPECT_EQ(sim.textAt(row - 2, 2, 10),
                  "\xFA"
                  "8" +
                      std::to_string(d) + "h (" + driveLetter(d) + ":\\)");
        EXPECT_EQ(sim.textAt(row - 1, 3, 7), "Modell:");
    }
    // The colour the list leaves is that of the last selection mark.
    EXPECT_EQ(console.foreground, colour::darkGrey);
}

// With more than four disks the list shows four at a time: the page's disks
// in the places of the first four, the places it has no disk for blank,
// and row 12 marks which of how many it shows.
TEST_F(ListedDisks, ShowsAPageOfFourDisksAndMarksWhichOfHowMany) {
    // first is the index of the page's first disk, counted from 0, while mark counts from 1: first
    // 8 of 16 disks reads 9-12/16. The mark is right-aligned in 8 columns and blank when all disks
    // fit on one page.
    struct Case {
        int16_t disks;
        int16_t first;
        std::string mark;  // row 12, columns 71 to 78
        std::vector<std::string> drives;
    };
    const Case cases[] = {
        {4, 0, "        ", {"80h (C:\\)", "81h (D:\\)", "82h (E:\\)", "83h (F:\\)"}},
        {5, 0, "   1-4/5", {"80h (C:\\)", "81h (D:\\)", "82h (E:\\)", "83h (F:\\)"}},
        {5, 4, "   5-5/5", {"84h (G:\\)"}},
        {6, 4, "   5-6/6", {"84h (G:\\)", "85h (H:\\)"}},
        {16, 8, " 9-12/16", {"88h (K:\\)", "89h (L:\\)", "8Ah (M:\\)", "8Bh (N:\\)"}},
        {16, 12, "13-16/16", {"8Ch (O:\\)", "8Dh (P:\\)", "8Eh (Q:\\)", "8Fh (R:\\)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.disks) + " disks from " + std::to_string(c.first));
        ScannedDisks machine;
        for (int16_t d = 0; d < c.disks; ++d) {
            SimDiskConfig config;
            config.sectorCount = 1000000;
            config.identity = {"DISK " + std::to_string(d), "SN" + std::to_string(d), "1.0"};
            // Each disk warns of what it hides on the first page.
            config.hidden = {d + 1, 0};
            machine.disk(config);
        }
        machine.scan();
        ASSERT_EQ(machine.table.diskCount, c.disks);
        Console shown(machine.sim);
        // The first page, then the case's over it.
        drawDiskList(shown, machine.table, ListPage{});
        // Drawing over a full first page shows whether a shorter page removes what stood there; on
        // a fresh screen the blank places would prove nothing.
        drawDiskList(shown, machine.table, {c.first});

        const SimPlatform& screen = machine.sim;
        expectCells(screen, 12, 71, c.mark, c.disks > 4 ? 0x05 : 0x07);
        EXPECT_EQ(screen.rowText(13), std::string(80, ' '));
        for (std::size_t place = 0; place < 4; ++place) {
            SCOPED_TRACE("place " + std::to_string(place));
            const auto row = static_cast<int16_t>(14 + 3 * place);
            if (place >= c.drives.size()) {
                // All three rows of an unused place must be blank in the normal attribute, so no
                // white row or red warning of the first page may remain.
                for (int16_t r = row; r < row + 3; ++r) {
                    expectCells(screen, r, 1, std::string(80, ' '), 0x07);
                }
                continue;
            }
            const int d = c.first + static_cast<int>(place);
            expectCells(screen, row, 2, "\xFA", 0x08);
            expectCells(screen, row, 3, c.drives[place], 0x0F);
            // The 17 columns reach beyond the longest name, so the spaces after it tell DISK 1
            // from DISK 15.
            EXPECT_EQ(screen.textAt(row + 1, 3, 17),
                      padded("Modell:DISK " + std::to_string(d), 17));
            const std::string note = "Achtung: " + std::to_string(d + 1) + " Sektor";
            expectCells(screen, static_cast<int16_t>(row + 2), 2, note, 0x0C);
        }
    }
}

TEST(DrawSelectionMark, ShowsTheDisksChoice) {
    SimPlatform sim;
    Console console(sim);
    DiskTable table;
    table.records[2].selected = true;
    // Disk 2 is drawn before disk 1, so the cursor checked at the end has to be on row 17, just
    // behind the mark drawn last.
    drawSelectionMark(console, table, 2);
    drawSelectionMark(console, table, 1);
    EXPECT_EQ(sim.cell(20, 2).character, 0xFB);
    EXPECT_EQ(sim.cell(20, 2).attribute, 0x0C);
    EXPECT_EQ(sim.cell(17, 2).character, 0xFA);
    EXPECT_EQ(sim.cell(17, 2).attribute, 0x08);
    EXPECT_EQ(console.row, 17);
    EXPECT_EQ(console.column, 3);
}

TEST(SanitizeNotes, StandOnTheThirdRowBelowAWarningOfHiddenSectors) {
    // The same two methods are named differently by command: blockErase reads Block Erase for
    // ataSanitize but Secure Erase for nvmeFormat.
    constexpr uint8_t blockAndCrypto =
        methodBit(SanitizeMethod::blockErase) | methodBit(SanitizeMethod::cryptoErase);
    const struct {
        SanitizeOffer offer;
        HiddenSectors hidden;
        std::string note;
        uint8_t attribute;
    } cases[] = {
        {{SanitizeCommand::ataSanitize, blockAndCrypto, SanitizeBar::none, SanitizeState::idle},
         {},
         "Sanitize: Block Erase, Crypto",
         0x03},
        {{SanitizeCommand::nvmeFormat, blockAndCrypto, SanitizeBar::none, SanitizeState::idle},
         {},
         "Format NVM: Secure Erase, Crypto",
         0x03},
        {{SanitizeCommand::ataSanitize, 0, SanitizeBar::frozen, SanitizeState::idle},
         {},
         "Sanitize: gesperrt (frozen)",
         0x0E},
        {{SanitizeCommand::nvmeSanitize, 0, SanitizeBar::sharedDevice, SanitizeState::idle},
         {},
         "Sanitize: nicht verwendbar (weitere Namespaces oder Controller)",
         0x0E},
        {{SanitizeCommand::ataSanitize, methodBit(SanitizeMethod::blockErase), SanitizeBar::none,
          SanitizeState::running},
         {},
         "Sanitize: l\x84uft (nach dem Einschalten fortgesetzt)",
         0x0E},
        // The more urgent warning keeps the row.
        {{SanitizeCommand::ataSanitize, blockAndCrypto, SanitizeBar::none, SanitizeState::idle},
         {5, 0},
         "Achtung: 5 Sektoren von HPA verborgen, werden nicht gel\x94scht",
         0x0C},
        {{}, {}, "", 0x07},
    };
    // A disk has one row for notes, so they have an order: hidden sectors in red come before any
    // sanitize note, and a running or barred sanitize in yellow replaces the list of methods.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        SimPlatform sim;
        Console console(sim);
        DiskTable table;
        // Without a scan the count has to be set by hand for record 0 to be drawn.
        table.diskCount = 1;
        table.records[0].sanitize.offer = c.offer;
        table.records[0].hidden = c.hidden;
        drawDiskList(console, table, ListPage{});
        EXPECT_EQ(sim.textAt(16, 2, 78), padded(c.note, 78));
        if (!c.note.empty()) {
            EXPECT_EQ(sim.cell(16, 2).attribute, c.attribute);
        }
        // Despite its name this blanks sanitize notes as well.
        clearHiddenSectorNotes(console, table);
        EXPECT_EQ(sim.textAt(16, 2, 78), std::string(78, ' '));
    }
}

TEST(HiddenSectorNotes, AreBlankedForTheRunAndNothingElseIs) {
    SimPlatform sim;
    Console console(sim);
    DiskTable table;
    table.diskCount = 3;
    table.records[0].hidden = {12345, 0};
    table.records[2].hidden = {0, 99};
    drawDiskList(console, table, ListPage{});
    // Disk 1 hides nothing: whatever stands on its error row stays.
    moveCursor(console, 19, 2);
    printText(console, "Anz. Fehler:");
    // A colour unlike the normal one shows that the clearing sets its own: the blanked cells must
    // have attribute 07h, and the console must be left light grey on black.
    setColour(console, colour::yellow, colour::blue);

    clearHiddenSectorNotes(console, table);
    // The third rows of disks 0 and 2, at 14 + 3 x 0 + 2 and 14 + 3 x 2 + 2.
    for (const int16_t row : {16, 22}) {
        for (int16_t column = 1; column <= 80; ++column) {
            EXPECT_EQ(sim.cell(row, column).character, ' ') << row << ", " << column;
            EXPECT_EQ(sim.cell(row, column).attribute, 0x07) << row << ", " << column;
        }
    }
    EXPECT_EQ(sim.textAt(19, 2, 12), "Anz. Fehler:");
    // The drive number reads 00h because no scan filled it in, while the letter comes from the
    // index.
    EXPECT_EQ(sim.textAt(14, 2, 10),
              "\xFA"
              "00h (C:\\)");
    EXPECT_EQ(console.foreground, colour::lightGrey);
    EXPECT_EQ(console.background, colour::black);
}

}  // namespace
