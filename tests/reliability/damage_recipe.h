// A damaged movie described by a line of make_damage_recipes.py: the movie it starts from, the
// name of the damage, and the operations that make it. Apply() builds the damaged bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zep::test {

struct DamageRecipe {
    std::string movie;
    std::string name;
    std::string operations;

    // Parses one line; nothing when it is not a recipe.
    static std::optional<DamageRecipe> Parse(const std::string& line);

    // The damaged bytes made from the movie's bytes; nothing when an operation is malformed or
    // reaches outside the bytes it works on.
    std::optional<std::vector<std::uint8_t>> Apply(std::vector<std::uint8_t> bytes) const;
};

// Every recipe of a recipe file, in order.
std::vector<DamageRecipe> LoadDamageRecipes(const std::string& path);

}  // namespace zep::test
