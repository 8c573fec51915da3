/*
 * Checks the car catalogue, a fixed table searched by identifier, by record offset or by
 * identifier hash. Lookups are compared with literal names, and the rows are read back to check
 * the fields derived from others: the padded label and the hash. A miss by identifier gives
 * "Unknown", while a miss by offset or hash gives an empty string, so a caller has to test for
 * each in its own way.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "car_catalogue.h"
#include "hash.h"
#include "utf8.h"

namespace {

// id is a std::string so that a case can hold a NUL inside it.
struct IdCase {
    std::string id;
    std::string name;
};

TEST(CarCatalogue, NameForIdMatchesWholeIdentifierExactly) {
    // Nothing is trimmed or case-folded. The seven-character case keeps its NUL and X; a
    // comparison that stopped at the first NUL would take it for ZONDA.
    const IdCase cases[] = {
        {"ZONDA", "2005 Pagani Zonda F"},
        {"zonda", "Unknown"},
        {"ZONDA ", "Unknown"},
        {" ZONDA", "Unknown"},
        {"ZOND", "Unknown"},
        {"", "Unknown"},
        {std::string("ZONDA\0X", 7), "Unknown"},
        {"TRAFCAMPER", "Trailer Caravan"},
        {"COPHELI", "Police Helicopter"},
        {"CEMTR", "Chalenge Series car: Cement Truck"},
        {"GARB", "Chalenge Series car: Garbage Truck"},
        {"CHALLENGER71", "1971 Dodge Challerger R/T"},
        {"MURCIELAGO", "2004 Lamborghini Murci\xC3\xA9lago"},
        {"MURCIELAGO640", "2007 Lamborghini Murci\xC3\xA9lago LP640"},
        {"CUDA", "1970 Plymouth Hemi 'Cuda"},
        {"911TURBO", "2006 Porsche 911 Turbo"},
    };
    for (const IdCase& c : cases) EXPECT_EQ(CarCatalogue::nameForId(c.id), c.name) << "id: " << c.id;
}

TEST(CarCatalogue, NameForRecordOffsetFallsBackToEmptyNeverUnknown) {
    EXPECT_EQ(CarCatalogue::nameForRecordOffset(0x7DF50), "2005 Pagani Zonda F");
    EXPECT_EQ(CarCatalogue::nameForRecordOffset(0x801E0), "2006 Dodge Viper SRT-10");
    EXPECT_EQ(CarCatalogue::nameForRecordOffset(0x85180), "Challenge Series car: Minivan");
    EXPECT_EQ(CarCatalogue::nameForRecordOffset(0x7CA80), "2006 Chevrolet Camaro Concept");
    // The first of the four rows without a known record.
    EXPECT_EQ(CarCatalogue::nameForRecordOffset(0), "2006 Porsche 911 Turbo");
    // One byte past the start of a real record: the offset must match exactly, not merely fall
    // within the record.
    EXPECT_EQ(CarCatalogue::nameForRecordOffset(0x7DF51), "");
    EXPECT_EQ(CarCatalogue::nameForRecordOffset(0xFFFFFFFFu), "");
}

TEST(CarCatalogue, IdAndOffsetOfDifferentRowsGiveDifferentNames) {
    EXPECT_NE(CarCatalogue::nameForId("ZONDA"), CarCatalogue::nameForRecordOffset(0x801E0));
    EXPECT_EQ(CarCatalogue::nameForId("ZONDA"), CarCatalogue::nameForRecordOffset(0x7DF50));
    EXPECT_EQ(CarCatalogue::nameForId("VIPER"), CarCatalogue::nameForRecordOffset(0x801E0));
}

TEST(CarCatalogue, NameForHashUsesTheUpperCaseHash) {
    EXPECT_EQ(CarCatalogue::nameForHash(upperStrHash33("ZONDA")), "2005 Pagani Zonda F");
    EXPECT_EQ(CarCatalogue::nameForHash(upperStrHash33("zonda")), "2005 Pagani Zonda F");
    // If the two hashes of this text were equal, the next lookup would rightly find the car, so
    // their difference is established first.
    ASSERT_NE(StrHash33("zonda"), upperStrHash33("zonda"));
    EXPECT_EQ(CarCatalogue::nameForHash(StrHash33("zonda")), "");
}

TEST(CarCatalogue, KnownRecordOffsetsAreTheNonZeroOnesOfTheTable) {
    EXPECT_TRUE(CarCatalogue::isKnownRecordOffset(0x7DF50));
    EXPECT_TRUE(CarCatalogue::isKnownRecordOffset(0x85180));
    // Zero stands for "no known record", so it is refused here although nameForRecordOffset(0)
    // finds a name.
    EXPECT_FALSE(CarCatalogue::isKnownRecordOffset(0));
    EXPECT_FALSE(CarCatalogue::isKnownRecordOffset(0x7DF60));
    EXPECT_FALSE(CarCatalogue::isKnownRecordOffset(0xFFFFFFFFu));
}

TEST(CarCatalogue, FirstRowLabelPadsTheIdentifierToTwentyCharacters) {
    const CarEntry& first = CarCatalogue::rows().front();
    EXPECT_STREQ(first.label, "COPHELI             Police Helicopter");
    EXPECT_STREQ(first.id, "COPHELI");
    EXPECT_STREQ(first.display_name, "Police Helicopter");
    EXPECT_EQ(first.record_offset, 0x819D0u);
    EXPECT_EQ(first.id_hash, upperStrHash33("COPHELI"));

    const CarEntry& last = CarCatalogue::rows().back();
    EXPECT_STREQ(last.label, "ZONDA               2005 Pagani Zonda F");
    // 20 characters of padded identifier plus 19 of name.
    EXPECT_EQ(std::strlen(last.label), 39u);
}

TEST(CarCatalogue, RowsKeepTheirInvariants) {
    const std::vector<CarEntry>& rows = CarCatalogue::rows();
    // Fatal, because the fixed indexes further down, up to 90, need those rows to exist.
    ASSERT_EQ(rows.size(), 100u);
    std::set<std::string> ids;
    std::set<uint32_t> offsets;
    size_t unknownRecords = 0;
    for (const CarEntry& e : rows) {
        const std::string id = e.id;
        const std::string name = e.display_name;
        // A longer identifier would be cut by the resize below. With at most 43 bytes of name, a
        // label has at most 63; an e acute counts as two.
        EXPECT_LE(id.size(), 20u);
        EXPECT_LE(name.size(), 43u);
        std::string label = id;
        label.resize(20, ' ');
        EXPECT_EQ(std::string(e.label), label + name);
        EXPECT_EQ(e.id_hash, upperStrHash33(id));
        EXPECT_TRUE(ids.insert(id).second) << "duplicate id " << id;
        // Zero may repeat, so these rows are counted and skip the uniqueness and range checks,
        // which they would fail.
        if (e.record_offset == 0) {
            ++unknownRecords;
            continue;
        }
        EXPECT_TRUE(offsets.insert(e.record_offset).second) << id;
        EXPECT_EQ(e.record_offset % 16, 0u) << id;
        EXPECT_GE(e.record_offset, 0x7CA80u) << id;
        EXPECT_LE(e.record_offset, 0x85180u) << id;
    }
    EXPECT_EQ(unknownRecords, 4u);
    // The race cars' order is the game's: GALLARDO before G35, R8 before R32.
    EXPECT_STREQ(rows[73].id, "GALLARDO");
    // Sorting by identifier would swap both pairs, as '3' comes before 'A' and before '8'.
    EXPECT_STREQ(rows[74].id, "G35");
    EXPECT_STREQ(rows[89].id, "R8");
    EXPECT_STREQ(rows[90].id, "R32");
    EXPECT_STREQ(rows[45].id, "240SX");
}

// Text inside the programs is UTF-8: the e acute is its two bytes, so the
// name shows right on every console and window.
TEST(CarCatalogue, LamborghiniNamesAreUtf8) {
    const std::string name = CarCatalogue::nameForId("MURCIELAGO");
    EXPECT_EQ(name, "2004 Lamborghini Murci\xC3\xA9lago");
    EXPECT_TRUE(isValidUtf8(name));
}

TEST(CarCatalogue, ManyLookupsBuildOnlyOnce) {
    // Hits, misses and direct calls of build() are mixed; if a repeated build appended its rows,
    // the final count would exceed 100.
    for (int i = 0; i < 50; ++i) {
        CarCatalogue::nameForId("ZONDA");
        CarCatalogue::nameForId("nothing");
        CarCatalogue::nameForRecordOffset(0x801E0);
        CarCatalogue::nameForRecordOffset(1);
        CarCatalogue::nameForHash(12345);
        CarCatalogue::build();
    }
    EXPECT_EQ(CarCatalogue::rows().size(), 100u);
}

}  // namespace
