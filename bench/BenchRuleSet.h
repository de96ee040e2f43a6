// The rule set two benchmarks share: commands over attribute blocks and nested blocks, as
// one command file's JSON text.
#pragma once

#include <functional>
#include <string>

namespace nyxbench {

// What each benchmark sets about its rules.
struct RuleSetShape {
    int commands = 0;
    int attributeBlocks = 0;  // A0.., each "and" block reading Shape.P<i> != "x"
    int nestedBlocks = 0;     // N0.., each "and" block nesting four attribute blocks
    std::string commandPrefix;  // command c is named <prefix><c>
    // Members added to command c's body after its "Enable" (", ..." or empty).
    std::function<std::string(int)> extraMembers;
};

// Command c checks block c mod (attribute + nested blocks), the attribute blocks first.
inline std::string RuleSetFile(const RuleSetShape& shape)
{
    const int blocks = shape.attributeBlocks + shape.nestedBlocks;
    std::string json = "{\"Commands\": {";
    for (int c = 0; c < shape.commands; ++c) {
        const int block = c % blocks;
        const std::string name = block < shape.attributeBlocks ? "A" + std::to_string(block)
                                                               : "N" + std::to_string(block - shape.attributeBlocks);
        json += (c ? ", " : "") + std::string("\"") + shape.commandPrefix + std::to_string(c) + "\": {\"Enable\": \"" +
                name + "\"" + (shape.extraMembers ? shape.extraMembers(c) : std::string()) + "}";
    }
    json += "}, \"Enable\": {";
    for (int a = 0; a < shape.attributeBlocks; ++a)
        json += (a ? ", " : "") + std::string("\"A") + std::to_string(a) +
                "\": {\"Relation\": \"and\", \"EnableItems\": [{\"ConditionType\": \"attributevalue\", \"Class\": "
                "\"Shape\", \"Property\": \"P" + std::to_string(a) + "\", \"Operator\": \"!=\", \"Value\": \"x\"}]}";
    for (int n = 0; n < shape.nestedBlocks; ++n) {
        json += ", \"N" + std::to_string(n) + "\": {\"Relation\": \"and\", \"EnableItems\": [";
        for (int i = 0; i < 4; ++i)
            json += (i ? ", " : "") + std::string("{\"ConditionType\": \"enable\", \"Class\": \"A") +
                    std::to_string((n * 4 + i) % shape.attributeBlocks) + "\"}";
        json += "]}";
    }
    return json + "}}";
}

}  // namespace nyxbench
