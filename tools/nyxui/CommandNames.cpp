// Registered command names for nyxui's subcommands, through the registry's UTF-8 lookup.
#include "tools/nyxui/CommandNames.h"

#include "config/NYXUICommands.h"

bool IsRegisteredCommand(const CNYXUICommandEngine& engine, const std::string& name)
{
    // An engine without a registry counts as holding no commands, so every name is then
    // unregistered.
    const CNYXUICommands* registry = engine.GetRegistry();
    // The string_view argument picks the lookup by UTF-8 bytes, so the name is not converted
    // first.
    return registry && registry->FindCommandBody(std::string_view(name)) != nullptr;
}

void WarnIfUnregistered(const CNYXUICommandEngine& engine, const std::string& name, std::ostream& err)
{
    // The caller carries on either way.
    if (IsRegisteredCommand(engine, name)) return;
    err << "nyxui: warning: no command \"" << name
        << "\" is registered (names match exactly); the answer is the library's for an unknown command\n";
}
