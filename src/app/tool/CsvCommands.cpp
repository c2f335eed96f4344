// chiefdom-tool csv parse FILE: the rows of a table file as the game reads them, as JSON.
#include "tool/ToolCommands.h"

#include "game/data/CSVReader.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <iostream>
#include <string>

namespace chiefdom::tool {

namespace {

nlohmann::ordered_json CellJson(const CsvValue& value) {
    if (const auto* i = std::get_if<std::int32_t>(&value)) return *i;
    // Through the float's shortest text, so 0.1 prints as 0.1 and not as the double nearest the float.
    if (std::holds_alternative<float>(value)) {
        const std::string text = CsvValueText(value);
        double d = 0.0;
        std::from_chars(text.data(), text.data() + text.size(), d);
        return d;
    }
    return std::get<std::string>(value);
}

int ParseCommand(const std::string& file) {
    std::optional<CsvRows> rows = CSVReader::ReadFile(file);
    if (!rows) return 1;
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const CsvRow& row : *rows) {
        nlohmann::ordered_json obj = nlohmann::ordered_json::object();
        for (const auto& [column, value] : row.cells) obj[column] = CellJson(value);
        out.push_back(std::move(obj));
    }
    std::cout << out.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
    return 0;
}

RegisterCommand reg([](CLI::App& app) {
    auto* csv = app.add_subcommand("csv", "Table files");
    csv->require_subcommand(1);
    auto* parse = csv->add_subcommand("parse", "Print a table's rows as JSON, typed as the game reads them");
    static std::string file;
    parse->add_option("FILE", file, "The .csv file")->required();
    parse->callback([] { RunAfterParsing([] { ExitCode() = ParseCommand(file); }); });
});

} // namespace

} // namespace chiefdom::tool
