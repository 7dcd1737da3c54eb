// The fixture of the recipe tests: the built-in fixture's tags and the tags of a mixing
// unit (Spd integer, RunFlag boolean, Txt text), Msg and Name texts, and templates
// written as bytes into the application's Recipes folder.
//
//   write_template("Mix.rcp", mix_lines);        // ANSI, CR LF
//   evaluate(u"QXRECIPELOAD(\"Mix.rcp\", \"U1\", \"R2\")");
#pragma once

#include "tests/builtins/builtin_fixture.h"
#include "tests/support/product_folder.h"
#include "tests/support/runtime_helpers.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

// The mixing template of most tests.
inline constexpr std::u16string_view mix_template[] = {
    u":IngredientName;IngredientType;Unit;Recipe;Recipe",
    u":Names;;\"U1\";\"R1\";\"R2\"",
    u"\"Speed\";Analog;\"Spd\";10;20",
    u"\"Run\";Discrete;\"RunFlag\";1;true",
    u"\"Label\";Message;\"Txt\";\"a\";\"b\"",
};

class RecipeFixture : public BuiltinFixture {
public:
    RecipeFixture()
        : BuiltinFixture(u"#9|Spd|0|1|-|Speed\r\n#10|RunFlag|0|0|-|Run\r\n#11|Txt|0|3|-|Label\r\n"
                         u"#12|Msg|0|3|-|Message\r\n#13|Name|0|3|-|Recipe name\r\n") {}

    std::filesystem::path recipes_folder() const {
        return tags.product.application_subfolder("Recipes");
    }
    std::filesystem::path template_path(std::string_view name) const {
        return recipes_folder() / name;
    }
    // Writes the lines, each ended by CR LF, in the encoding.
    void write_template(std::string_view name, const std::vector<std::u16string_view>& lines,
                        TextEncoding encoding = TextEncoding::ansi) const {
        std::filesystem::create_directories(recipes_folder());
        std::u16string text;
        for (const std::u16string_view line : lines)
            text.append(line).append(u"\r\n");
        write_text_file(template_path(name), text, encoding);
    }
    void write_mix() const {
        write_template("Mix.rcp", {mix_template[0], mix_template[1], mix_template[2],
                                   mix_template[3], mix_template[4]});
    }
    std::string template_bytes(std::string_view name) const {
        return read_bytes(template_path(name));
    }
    static std::u16string tag_text(const char16_t* name) { return evaluate(name).text(); }
};

} // namespace test_support
