// carkit-cli cars: the catalogue, as a table or as JSON.
#include <cstdio>
#include <vector>

#include "car_catalogue.h"
#include "cli_common.h"
#include "json_writer.h"
#include "platform.h"
#include "text.h"

// Returns 0 in both forms. --json gives a single document with no table around it, for other
// programs to read.
int runCars(const CliArgs& args) {
    const std::vector<CarEntry>& cars = CarCatalogue::rows();
    if (args.has("--json")) {
        JsonWriter json;
        json.beginArray(true);
        for (const CarEntry& car : cars) {
            json.beginObject();
            json.key("id");
            json.string(car.id);
            json.key("name");
            json.string(car.display_name);  // the catalogue's own text, UTF-8
            json.key("record_offset");
            // 0 stands for a car without a record: null here and "none" in the table, so it is
            // never shown as an offset.
            if (car.record_offset)
                json.number(uint64_t{car.record_offset});
            else
                json.null();
            json.endObject();
        }
        json.endArray();
        std::printf("%s\n", json.text().c_str());
        return 0;
    }
    std::printf("%-15s %-9s %s\n", "ID", "RECORD", "NAME");
    // The column widths are minimums, so a longer identifier shifts its row but is not cut off.
    for (const CarEntry& car : cars)
        std::printf("%-15s %-9s %s\n", car.id, car.record_offset ? hexadecimalText(car.record_offset).c_str() : "none",
                    consoleText(car.display_name).c_str());
    return 0;
}
