// The example textures of examples/textures, made from procedural pictures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ExampleFile {
    std::string name;
    std::vector<uint8_t> bytes;
    bool accepted;  // whether texforge takes it into a pack
};

std::vector<ExampleFile> exampleTextures();
