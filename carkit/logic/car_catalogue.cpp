/*
 * Holds the table of the game's cars and looks cars up by identifier, record offset or identifier
 * hash. The first lookup turns the compact constant rows into fixed-size CarEntry records in one
 * process-wide vector, which later lookups share. The lookups get that vector through rows(),
 * which builds it when needed, so callers don't have to call build() first. Each search runs in
 * table order, and those that return a single car stop at the first match. Nothing changes the
 * vector once it is built, so the entry pointers handed out stay valid.
 */
#include "car_catalogue.h"

#include <algorithm>
#include <cstring>

#include "hash.h"
#include "text.h"

namespace {

// The compact form a car is written in below. The pointers refer to string literals, so a row owns
// nothing; makeEntry copies the text into the fixed fields of a CarEntry.
struct CarRow {
    const char* id;
    const char* display_name;
    uint32_t record_offset;
};

// Rows 1-45: police cars, the truck, traffic and challenge cars, trailers.
// Rows 46-100: the race cars. The names are the game's own, misspellings
// included ("Chalenge", "Challerger"); 0 marks a car whose record is unknown.
constexpr CarRow kCarTable[] = {
    {"COPHELI", "Police Helicopter", 0x819D0},
    {"COPGHOST", "Police Undercover", 0x7F880},
    {"COPGTO", "Police Pontiac GTO", 0x7DA10},
    {"COGTOGHOST", "Police Undercover Pontiac GTO", 0x83560},
    {"COPMIDSIZE", "Police", 0x81840},
    {"COPMIDSIZEINT", "Police (cutscenes)", 0x7F1C0},
    {"COPSPORT", "Police Chevrolet Corvette", 0x7E490},
    {"COPSPORTGHOST", "Police Undercover Chevrolet Corvette", 0x844D0},
    {"COPSPORTHENCH", "Police Cross Chevrolet Corvette", 0x84610},
    {"COPSUV", "Police SUV Heavy", 0x821A0},
    {"COPSUVL", "Police SUV Light", 0x7FDF0},
    {"SEMI", "Truck with no trailer", 0x80D90},
    {"TRAF4DSEDA", "Traffic car: Sedan a", 0x84A00},
    {"TRAF4DSEDB", "Traffic car: Sedan b", 0x836A0},
    {"TRAF4DSEDC", "Traffic car: Sedan c", 0x84390},
    {"TRAFCOURT", "Traffic car: Courtesy", 0x83FA0},
    {"TRAFFICCOUP", "Traffic car: Coupe", 0x832A0},
    {"TRAFHA", "Traffic car: Hatchback", 0x83BC0},
    {"TRAFPIZZA", "Traffic car: Pizza", 0x84250},
    {"PIZZA", "Challenge Series car: Pizza", 0x84F00},
    {"TRAFSTWAG", "Traffic car: Station Wagon", 0x82D70},
    {"TRAFTAXI", "Traffic car: Taxi", 0x837E0},
    {"TAXI", "Challenge Series car: Taxi", 0x85040},
    {"TRAFAMB", "Traffic car: Ambulance", 0x84750},
    {"TRAFCEMTR", "Traffic car: Cement Truck", 0x83E50},
    {"CEMTR", "Chalenge Series car: Cement Truck", 0x84C80},
    {"TRAFDMPTR", "Traffic car: Dump Truck", 0x84890},
    {"TRAFFIRE", "Traffic car: Firetruck", 0x83920},
    {"TRAFGARB", "Traffic car: Garbage Truck", 0x83A70},
    {"GARB", "Chalenge Series car: Garbage Truck", 0x84DC0},
    {"TRAFCAMPER", "Trailer Caravan", 0x83D00},
    {"TRAFMINIVAN", "Traffic car: Minivan", 0x83130},
    {"MINIVAN", "Challenge Series car: Minivan", 0x85180},
    {"TRAFNEWS", "Traffic car: News Channel Van", 0x840E0},
    {"TRAFPICKUPA", "Traffic car: Pickup", 0x833F0},
    {"PICKUPA", "Challenge Series car: Pickup", 0x84B40},
    {"TRAFSUVA", "Traffic car: Suv", 0x82EB0},
    {"TRAFVANB", "Traffic car: Van", 0x82FF0},
    {"TRAILERA", "Trailer with Cistern", 0x809C0},
    {"TRAILERB", "Trailer with Cars", 0x7D100},
    {"TRAILERBOX", "Trailer with Boxes", 0x82990},
    {"TRAILERCMT", "Trailer with Cement", 0x7CBD0},
    {"TRAILERCON", "Trailer with Containers", 0x82470},
    {"TRAILERCRATE", "Trailer with Crates", 0x80B00},
    {"TRAILERLOG", "Trailer with Logs", 0x7E8A0},
    {"240SX", "1992 Nissan 240SX", 0x80090},
    {"300C", "2006 Chrysler 300C Semi SRT8", 0x7DE00},
    {"350Z", "2006 Nissan 350Z", 0x7E1F0},
    {"911TURBO", "2006 Porsche 911 Turbo", 0},
    {"997GT3RS", "2004 Porsche 911 GT3 RS", 0},
    {"BMWM3GTRE46", "2003 BMW M3 GTR", 0},
    {"BRERA", "2006 Alfa Romeo Brera", 0x80870},
    {"CAMARO", "1967 Chevrolet Camaro SS", 0x81590},
    {"CAMARON", "2006 Chevrolet Camaro Concept", 0x7CA80},
    {"CARRERAGT", "2007 Porsche Carrera GT", 0x7F490},
    {"CAYMANS", "2006 Porsche Cayman S", 0x82C20},
    {"CCX", "2006 Koenigsegg CCX", 0x82320},
    {"CHALLENGER71", "1971 Dodge Challerger R/T", 0x81C60},
    {"CHALLENGERN", "2006 Dodge Challenger Concept", 0x81F00},
    {"CHARGER06", "2006 Dodge Charger SRT8", 0x7CD10},
    {"CHARGER69", "1969 Dodge Charger RT", 0x7D390},
    {"CHEVELLE", "1970 Chevrolet Chevelle SS", 0x7EF20},
    {"CLIO", "2005 Renault Clio V6", 0x7FA00},
    {"CLK500", "2005 Mercedes-Benz CLK500", 0x7FF40},
    {"COROLLA", "1986 Toyota Corolla GTS", 0x81DB0},
    {"CORVETTEZ06", "2006 Chevrolet Corvette Z06", 0x7D770},
    {"CUDA", "1970 Plymouth Hemi 'Cuda", 0x7E9E0},
    {"DB9", "2004 Aston Martin DB9", 0x7E600},
    {"ECLIPSE", "1999 Mitsubishi Eclipse GSX", 0x805D0},
    {"ECLIPSEGT", "2006 Mitsubishi Eclipse GT", 0x81050},
    {"ELISE", "2004 Lotus Elise", 0x7E0A0},
    {"EUROPA", "2006 Lotus Europa S", 0x7EC80},
    {"FORDGT", "2005 Ford GT", 0x7FB50},
    {"GALLARDO", "2004 Lamborghini Gallardo", 0x80720},
    {"G35", "2003 Infiniti G35", 0x7D240},
    {"GTO", "2006 Pontiac GTO", 0x7FCA0},
    {"IMPREZAWRXSTI", "2006 Subaru Impreza WRX STI", 0x82050},
    {"IS300", "2001 Lexus IS300", 0x7F730},
    {"JAGUARXK", "2007 Jaguar XK", 0x7DCB0},
    {"LANCEREVO9", "2006 Mitsubishi Lancer Evolution IX MR", 0x7E750},
    {"MAZDA3SPORT", "2007 Mazda 3 MPS", 0},
    {"MAZDASPEED3", "2007 MazdaSpeed 3", 0x811A0},
    {"MONARO", "2005 Vauxhall Monaro VXR", 0x7F5E0},
    {"MR2", "1993 Toyota MR2", 0x826F0},
    {"MURCIELAGO", "2004 Lamborghini Murci\xC3\xA9lago", 0x7D8C0},
    {"MURCIELAGO640", "2007 Lamborghini Murci\xC3\xA9lago LP640", 0x82AD0},
    {"MUSTANGGT", "2006 Ford Mustang GT", 0x7CFB0},
    {"MUSTANGSHLBYN", "2007 Ford Mustang Shelby GT500", 0x7F070},
    {"MUSTANGSHLBYO", "1967 Ford Mustang Shelby GT500", 0x7F340},
    {"R8", "2003 Audi LeMans Quattro", 0x7DB60},
    {"R32", "2006 Volkswagen Golf R32", 0x81B10},
    {"ROADRUNNER", "1969 Plymouth Road Runner", 0x80C40},
    {"RX7", "1999 Mazda RX7", 0x80F00},
    {"RX8", "2003 Mazda RX8", 0x80480},
    {"SKYLINE", "1999 Nissan Skyline GT-R R34", 0x7D4E0},
    {"SL65", "2004 Mercedes-Benz SL65 AMG", 0x7EDD0},
    {"SLR", "2005 Mercedes-Benz SLR McLaren", 0x812F0},
    {"SUPRA", "1998 Toyota Supra", 0x7EB30},
    {"VIPER", "2006 Dodge Viper SRT-10", 0x801E0},
    {"ZONDA", "2005 Pagani Zonda F", 0x7DF50},
};
// A row added or removed without changing kRowCount in the header stops the build here. Just the
// number is checked: a repeated identifier or offset would compile, and the lookups for a single
// car would then find the earlier row.
static_assert(sizeof kCarTable / sizeof kCarTable[0] == CarCatalogue::kRowCount, "the catalogue has 100 cars");

// entries is empty exactly as long as build() hasn't run; built is what tells build() that the
// rows are already there.
struct Catalogue {
    std::vector<CarEntry> entries;
    bool built = false;
};

// A static inside the function is created at the first call, so a lookup made while another file's
// globals are being initialised still finds a constructed catalogue.
Catalogue& catalogue() {
    static Catalogue instance;
    return instance;
}

// Copies text with its terminator into a 64-byte field. The table keeps every
// label under 64 characters, so nothing is ever cut in practice.
void storeText(char (&field)[64], const std::string& text) {
    // Clearing the whole field first supplies the terminator and leaves no stray bytes behind the
    // text. The parameter is a reference to an array so that sizeof gives 64 and not the size of a
    // pointer.
    std::memset(field, 0, sizeof field);
    // Copies at most 63 bytes, so the last byte stays zero whatever the length of the text.
    std::memcpy(field, text.data(), std::min(text.size(), sizeof field - 1));
}

// Fills each field of the entry from one row. The label is put together in a std::string first,
// because its padding depends on the length of the identifier.
CarEntry makeEntry(const CarRow& row) {
    CarEntry entry;
    entry.id_hash = upperStrHash33(row.id);
    // The blanks make the display names line up: "ZONDA" has 5 characters and gets 15 blanks, so
    // its name starts at index 20. An identifier of 20 or more characters would get no blank and
    // run into the name.
    std::string label = row.id;
    while (label.size() < CarCatalogue::kLabelIdWidth) label += ' ';
    label += row.display_name;
    storeText(entry.label, label);
    storeText(entry.id, row.id);
    storeText(entry.display_name, row.display_name);
    entry.record_offset = row.record_offset;
    return entry;
}

}  // namespace

namespace CarCatalogue {

void build() {
    // The reference matters: a copy would be filled and then lost.
    Catalogue& c = catalogue();
    // Without this check a second call would append the 100 rows again.
    if (c.built) return;
    c.entries.reserve(kRowCount);
    for (const CarRow& row : kCarTable) c.entries.push_back(makeEntry(row));
    c.built = true;
}

// Returns the shared vector itself, not a copy. entryForId and entryForKnownRecordOffset rely on
// that, since they return pointers to its elements.
const std::vector<CarEntry>& rows() {
    build();
    return catalogue().entries;
}

std::string nameForId(const std::string& id) {
    // Whole identifier, byte for byte: "zonda" and "ZONDA " are not ZONDA.
    for (const CarEntry& entry : rows())
        if (id == std::string(entry.id)) return entry.display_name;
    // Unlike the lookups by offset and hash, a miss gives a text that can be printed as it is, as
    // the status report does. To find out whether the car exists, use entryForId, which returns
    // null.
    return "Unknown";
}

// Has no special case for 0: that offset gives the name of 911TURBO, the first of the four rows
// whose record is unknown. Where 0 has to count as no car, use entryForKnownRecordOffset.
std::string nameForRecordOffset(uint32_t recordOffset) {
    for (const CarEntry& entry : rows())
        if (entry.record_offset == recordOffset) return entry.display_name;
    return std::string();
}

// Compares the stored hashes, not the identifiers, so if two identifiers shared a hash, the
// earlier row's name would be returned. An empty string means no row matched.
std::string nameForHash(uint32_t hash) {
    for (const CarEntry& entry : rows())
        if (entry.id_hash == hash) return entry.display_name;
    return std::string();
}

bool isKnownRecordOffset(uint32_t recordOffset) {
    // Needed because the cars without a known record hold 0 in the table: the scan below would
    // match them and call 0 a known offset.
    if (recordOffset == 0) return false;
    for (const CarEntry& entry : rows())
        if (entry.record_offset == recordOffset) return true;
    // The match has to be exact: 0x7DF50 is ZONDA's record, while 0x7DF51, inside the same record,
    // is not known.
    return false;
}

// The pointer leads into the catalogue, so the caller must not free it and can keep it while the
// process runs. Callers have to check for null; restore uses that to refuse a --car value that
// isn't in the table.
const CarEntry* entryForId(const std::string& id) {
    for (const CarEntry& entry : rows())
        if (id == std::string(entry.id)) return &entry;
    return nullptr;
}

const CarEntry* entryForKnownRecordOffset(uint32_t recordOffset) {
    // The same rule for 0 as in isKnownRecordOffset, so this returns an entry exactly when that
    // function returns true.
    if (recordOffset == 0) return nullptr;
    for (const CarEntry& entry : rows())
        if (entry.record_offset == recordOffset) return &entry;
    return nullptr;
}

// Both sides are converted before comparing, and the spelling returned is the table's: "r8" gives
// R8. Other differences still count, so "r8 " with a blank at the end gives an empty list. The
// strings are copies, independent of the catalogue.
std::vector<std::string> idsIgnoringCase(const std::string& id) {
    std::vector<std::string> ids;
    for (const CarEntry& entry : rows())
        if (toUpperAscii(id) == toUpperAscii(entry.id)) ids.push_back(entry.id);
    return ids;
}

}  // namespace CarCatalogue
