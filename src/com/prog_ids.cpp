#include "com/prog_ids.h"

namespace com {

ProgIdArguments parseProgIds(
    const std::vector<std::string>& arguments,
    const std::function<std::optional<std::string>(const char*)>& environment) {
    ProgIdArguments out;
    if (environment) {
        if (auto v = environment("PINMARK_ACAD_PROGID"); v && !v->empty()) out.ids.acad = *v;
        if (auto v = environment("PINMARK_EXCEL_PROGID"); v && !v->empty()) out.ids.excel = *v;
    }
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& arg = arguments[i];
        std::string* target = nullptr;
        std::string_view option;
        for (auto [name, field] : {std::pair{std::string_view("--acad-progid"), &out.ids.acad},
                                   std::pair{std::string_view("--excel-progid"), &out.ids.excel}}) {
            if (arg == name || arg.starts_with(std::string(name) + "=")) {
                target = field;
                option = name;
            }
        }
        if (!target) {
            out.rest.push_back(arg);
            continue;
        }
        std::string value;
        if (arg.size() > option.size()) {
            value = arg.substr(option.size() + 1);
        } else if (i + 1 < arguments.size()) {
            value = arguments[++i];
        }
        if (value.empty()) {
            out.error = std::string(option) + " needs a programmatic identifier";
            continue;
        }
        *target = value;
    }
    return out;
}

}  // namespace com
