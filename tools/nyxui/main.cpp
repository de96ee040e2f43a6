// nyxui: the command-line host. Loads the host runtime and libNYXUICommand the way a desktop
// host does, creates one engine, merges the command files it is given and runs one
// subcommand against real files.
//
// Exit codes: 0 the call returned (a success status for run, exec and batch); 1 run, exec
// or batch returned a failure status, lint found an error or test a mismatch; 2 a usage
// error or an input file of nyxui that cannot be used; 3 an exception escaped from the
// library.
#include <exception>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "tools/nyxui/AuthoringSubcommands.h"
#include "tools/nyxui/HostSession.h"
#include "tools/nyxui/Subcommands.h"
#include "tools/nyxui/ToolError.h"
#include "tools/nyxui/WatchSubcommand.h"

namespace {

constexpr int kExitUsage = 2;
constexpr int kExitException = 3;

constexpr char kDescription[] =
    "nyxui runs NYXUICommand outside the application: it merges command files, discovers the\n"
    "enable blocks of the configuration folders, and asks the engine whether a command is\n"
    "enabled, runs a command, or runs one procedure body; its authoring subcommands lint,\n"
    "explain and test the rules. Global options go before or after the subcommand; each defaults\n"
    "to its environment variable.";

// The files that nyxui reads, each with the subcommands that read it: the one table of both
// nyxui's help and each subcommand's.
struct FileHelp {
    const char* subcommands;  // space-separated
    const char* text;
};
constexpr FileHelp kFiles[] = {
    {"enabled run explain watch",
     "  selection file  {\"parent\": DATA, \"elements\": [DATA, ...]}: the related data (a JSON\n"
     "                  object, or null for none) of the parent and of each selected element\n"},
    {"exec batch", "  body file       one procedure body (a JSON object)\n"},
    {"exec", "  input file      the JSON object a procedure body runs on (exec; {} without one)\n"},
    {"batch", "  data file       a JSON array of data sets, each a JSON object (batch)\n"},
    {"test",
     "  cases file      {\"cases\": [{\"selection\": FILE or SELECTION, \"expect\": {NAME: ANSWER},\n"
     "                  \"runs\": [{\"command\": NAME, \"status\": \"0x...\"}]}]} (test)\n"},
};

constexpr char kFooterEnd[] =
    "Exit codes:\n"
    "  0  the call returned (with a success status for run, exec and batch)\n"
    "  1  run, exec or batch returned a failure status; lint found an error; test a mismatch\n"
    "  2  a usage error, or a selection, body, input or data file that cannot be used\n"
    "  3  an exception escaped from the library\n"
    "\n"
    "See docs/nyxui.md for the output formats, docs/formats.md for the command files and\n"
    "docs/authoring.md for lint, explain, test, inputs, affected and graph.";

// The "Files:" section for the subcommand `subcommand`, or for all of them when it is empty;
// empty when it reads no file.
std::string FilesSection(const std::string& subcommand)
{
    std::string files;
    const std::string padded = " " + subcommand + " ";
    for (const FileHelp& help : kFiles)
        if (subcommand.empty() || (" " + std::string(help.subcommands) + " ").find(padded) != std::string::npos)
            files += help.text;
    return files.empty() ? std::string() : "Files:\n" + files + "\n";
}

// The footer of a subcommand's help: the files it reads and where the rest is described,
// in place of the whole of nyxui's help.
std::string SubcommandFooter(const std::string& subcommand)
{
    return FilesSection(subcommand) +
           "Global options (--commands, --json, ...; see nyxui --help) go before or after the subcommand.\n"
           "See nyxui --help for the exit codes and docs/nyxui.md for the output formats.";
}

std::optional<std::string> Given(const CLI::Option* option, const std::string& value)
{
    if (option->count() == 0) return std::nullopt;
    return value;
}

CLI::Option* AddRepeatable(CLI::App& app, const char* name, std::vector<std::string>& values, const char* help,
                           const char* typeName)
{
    return app.add_option(name, values, help)
        ->type_name(typeName)
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
}

// The global options whose absence means "use the environment variable": their values and
// options, copied into CGlobalOptions once parsed.
struct OptionalGlobals {
    std::string appConfig, systemConfig, appName, logFile;
    int language = 0;
    CLI::Option* appConfigOption = nullptr;
    CLI::Option* systemConfigOption = nullptr;
    CLI::Option* appNameOption = nullptr;
    CLI::Option* languageOption = nullptr;
    CLI::Option* logOption = nullptr;

    void CopyGivenInto(CGlobalOptions& options) const
    {
        options.appConfig = Given(appConfigOption, appConfig);
        options.systemConfig = Given(systemConfigOption, systemConfig);
        options.appName = Given(appNameOption, appName);
        if (languageOption->count() != 0) options.language = language;
        options.logFile = Given(logOption, logFile);
    }
};

void AddGlobalOptions(CLI::App& app, CGlobalOptions& options, OptionalGlobals& optional)
{
    AddRepeatable(app, "--commands", options.commandFiles,
                  "A command file to merge (AddCommandFile); repeatable, merged in the order given", "FILE");
    optional.appConfigOption = app.add_option("--app-config", optional.appConfig,
        "The application configuration path [NYX_APP_CONFIG_PATH]; the application enable-block folder is this\n"
        "path + \"../../UICfg/EnableBlock\", or + \"/../../UICfg/EnableBlock/\" + NAME with --family")
        ->type_name("DIR");
    optional.systemConfigOption = app.add_option("--system-config", optional.systemConfig,
        "The system configuration path [NYX_SYSTEM_CONFIG_PATH]; its enable-block folder is this path +\n"
        "\"/UICfg/EnableBlock\"")
        ->type_name("DIR");
    optional.appNameOption =
        app.add_option("--app-name", optional.appName, "The name of the application [NYX_APP_NAME]")->type_name("NAME");
    app.add_flag("--family", options.family, "The application belongs to the product family [NYX_FAMILY=1]");
    AddRepeatable(app, "--plugins", options.pluginDirs,
                  "A folder of native procedure libraries; repeatable, searched in order [NYX_PLUGIN_PATH]", "DIR");
    AddRepeatable(app, "--classes", options.classFiles,
                  "An automation class registration file; repeatable [NYX_CLASSES]", "FILE");
    optional.languageOption =
        app.add_option("--lang", optional.language, "The UI language: 1033 English, 2052 or 1028 Chinese [NYX_LANG]")
            ->type_name("ID")
            ->check(CLI::IsMember({1033, 2052, 1028}));
    optional.logOption = app.add_option("--log", optional.logFile,
        "Write the module log to FILE, - for standard error [NYX_LOG]; lines exactly as the library writes them")
        ->type_name("FILE");
    app.add_flag("--json", options.json, "Print the result as one line of JSON");
}

// One subcommand: its definition on the command line and the call that runs it once it was
// the one parsed. Its option values live in the call, which the definition writes into.
struct Subcommand {
    CLI::App* app;
    std::function<int(CSubcommands&)> run;
};

// The arguments of a subcommand about one command and a selection: NAME and --selection.
struct NameAndSelection {
    std::string name, selection;
    CLI::Option* selectionOption = nullptr;

    // Defines both on `sub`; the values land in this object once the line is parsed.
    void AddTo(CLI::App* sub)
    {
        sub->add_option("NAME", name, "The command name")->required();
        selectionOption = sub->add_option("--selection", selection, "The selection file (no elements without one)")
                              ->type_name("FILE");
    }
    std::optional<std::string> Selection() const { return Given(selectionOption, selection); }
};

Subcommand AddEnabled(CLI::App& app)
{
    // NAME, or --all for every registered command; --why adds the one-line reasons.
    struct EnabledArgs {
        std::string name, selection;
        CLI::Option* selectionOption = nullptr;
        bool all = false;
        bool why = false;
    };
    auto args = std::make_shared<EnabledArgs>();
    CLI::App* sub = app.add_subcommand("enabled",
        "CheckEnable: prints enabled, disabled or unchanged (the result was not set); with --all, every\n"
        "registered command, one per line");
    CLI::Option* name = sub->add_option("NAME", args->name, "The command name");
    args->selectionOption =
        sub->add_option("--selection", args->selection, "The selection file (no elements without one)")->type_name("FILE");
    CLI::Option* all = sub->add_flag("--all", args->all, "Every registered command, in name order (one refresh)");
    sub->add_flag("--why", args->why, "With --all: each command's one-line reason instead of its state")->needs(all);
    name->excludes(all);
    sub->callback([sub, name, all] {
        if (name->count() == 0 && all->count() == 0) throw CLI::RequiredError("NAME or --all");
        (void)sub;
    });
    return {sub, [args](CSubcommands& subcommands) {
                const std::optional<std::string> selection = Given(args->selectionOption, args->selection);
                if (args->all) return subcommands.EnabledAll(selection, args->why);
                return subcommands.Enabled(args->name, selection);
            }};
}

Subcommand AddRun(CLI::App& app)
{
    auto args = std::make_shared<NameAndSelection>();
    CLI::App* sub = app.add_subcommand("run",
        "RunCommand on the selected elements: prints the status, the execution result, the result text\n"
        "and each element's related data afterwards");
    args->AddTo(sub);
    return {sub, [args](CSubcommands& subcommands) {
                return subcommands.Run(args->name, args->Selection());
            }};
}

Subcommand AddExec(CLI::App& app)
{
    struct Args {
        std::string body, input;
        CLI::Option* inputOption = nullptr;
    };
    auto args = std::make_shared<Args>();
    CLI::App* sub = app.add_subcommand("exec",
        "The JSON Execute of one procedure body: prints the status and the output object");
    sub->add_option("--body", args->body, "The procedure body file")->type_name("FILE")->required();
    args->inputOption =
        sub->add_option("--input", args->input, "The input object file ({} without one)")->type_name("FILE");
    return {sub, [args](CSubcommands& subcommands) {
                return subcommands.Exec(args->body, Given(args->inputOption, args->input));
            }};
}

Subcommand AddBatch(CLI::App& app)
{
    struct Args {
        std::string body, data;
    };
    auto args = std::make_shared<Args>();
    CLI::App* sub = app.add_subcommand("batch",
        "BatchExecute of one procedure body over data sets: prints the status and the data sets afterwards");
    sub->add_option("--body", args->body, "The procedure body file")->type_name("FILE")->required();
    sub->add_option("--data", args->data, "The data file: a JSON array of objects")->type_name("FILE")->required();
    return {sub, [args](CSubcommands& subcommands) { return subcommands.Batch(args->body, args->data); }};
}

Subcommand AddList(CLI::App& app)
{
    CLI::App* sub = app.add_subcommand("list",
        "The registered commands (enable block, number of procedures), the enable blocks in name order\n"
        "and the load warnings");
    return {sub, [](CSubcommands& subcommands) { return subcommands.List(); }};
}

// The authoring subcommands read the global options, which are complete once parsing ends.
Subcommand AddLint(CLI::App& app, const CGlobalOptions& options)
{
    auto werror = std::make_shared<bool>(false);
    CLI::App* sub = app.add_subcommand("lint",
        "Checks the configuration: schemas, dangling references, cycles, shadowed duplicates, unknown\n"
        "kinds and operators, procedures that run nothing or do not resolve; exit code 1 on errors");
    sub->add_flag("--werror", *werror, "Count warnings as errors for the exit code");
    return {sub, [werror, &options](CSubcommands&) { return RunLintSubcommand(options, *werror, std::cout, std::cerr); }};
}

Subcommand AddInputs(CLI::App& app, const CGlobalOptions& options)
{
    auto name = std::make_shared<std::string>();
    CLI::App* sub = app.add_subcommand("inputs",
        "The classes and properties that a command's enablement reads, through nested blocks");
    sub->add_option("NAME", *name, "The command name")->required();
    return {sub, [name, &options](CSubcommands&) { return RunInputsSubcommand(options, *name, std::cout, std::cerr); }};
}

Subcommand AddAffected(CLI::App& app, const CGlobalOptions& options)
{
    auto changes = std::make_shared<CAffectedChanges>();
    CLI::App* sub = app.add_subcommand("affected",
        "The commands whose enablement may change after the data changes named (the re-check index),\n"
        "one per line in name order");
    sub->add_option("CHANGE", changes->elementProperties,
        "CLASS.PROPERTY changed in a selected element's data (written, removed or retyped), or CLASS:\n"
        "the class object as a whole")->type_name("CLASS[.PROPERTY]");
    // One value per --parent: the changes after it are the elements' again.
    AddRepeatable(*sub, "--parent", changes->parentProperties, "The same in the parent's data; repeatable",
                  "CLASS[.PROPERTY]")
        ->allow_extra_args(false);
    sub->add_flag("--elements", changes->elements,
        "Elements were added or removed, or an element's data appeared, disappeared or was replaced");
    sub->add_flag("--parent-data", changes->parentData,
        "The parent's data appeared, disappeared or was replaced, or the parent itself changed");
    return {sub, [changes, &options](CSubcommands&) { return RunAffectedSubcommand(options, *changes, std::cout); }};
}

Subcommand AddGraph(CLI::App& app, const CGlobalOptions& options)
{
    struct Args {
        std::string svg;
        CLI::Option* svgOption = nullptr;
    };
    auto args = std::make_shared<Args>();
    CLI::App* sub = app.add_subcommand("graph",
        "The commands, their enable blocks and nested blocks as Graphviz DOT (cycles and dangling\n"
        "references marked)");
    args->svgOption = sub->add_option("--svg", args->svg, "Render it with dot into FILE instead")->type_name("FILE");
    return {sub, [args, &options](CSubcommands&) {
                return RunGraphSubcommand(options, Given(args->svgOption, args->svg), std::cout);
            }};
}

Subcommand AddTest(CLI::App& app, const CGlobalOptions& options)
{
    auto cases = std::make_shared<std::string>();
    CLI::App* sub = app.add_subcommand("test",
        "Rule tests: checks the expected answers (and runs) of a cases file; prints each mismatch with\n"
        "its explanation and a summary; exit code 1 on any mismatch");
    sub->add_option("CASES", *cases, "The cases file (JSON)")->required();
    return {sub, [cases, &options](CSubcommands&) { return RunTestSubcommand(options, *cases, std::cout); }};
}

Subcommand AddExplain(CLI::App& app, const CGlobalOptions& options)
{
    auto args = std::make_shared<NameAndSelection>();
    CLI::App* sub = app.add_subcommand("explain",
        "Why CheckEnable answers as it does: each element, block and item with what it read and gave");
    args->AddTo(sub);
    return {sub, [args, &options](CSubcommands&) {
                return RunExplainSubcommand(options, args->name, args->Selection(),
                                            std::cout);
            }};
}

Subcommand AddWatch(CLI::App& app, const CGlobalOptions& options)
{
    struct Args {
        std::string selection;
        CLI::Option* selectionOption = nullptr;
        int settle = 100;
    };
    auto args = std::make_shared<Args>();
    CLI::App* sub = app.add_subcommand("watch",
        "Reloads the command files and enable-block folders as they are edited: one line per change\n"
        "with what it applied and every command's state for the selection; ends on SIGINT or SIGTERM");
    args->selectionOption =
        sub->add_option("--selection", args->selection, "The selection file (no elements without one)")->type_name("FILE");
    sub->add_option("--settle", args->settle, "Milliseconds a file must stay unchanged before it is reloaded")
        ->type_name("MS")
        ->capture_default_str();
    return {sub, [args, &options](CSubcommands&) {
                return RunWatchSubcommand(options, Given(args->selectionOption, args->selection), args->settle,
                                          std::cout, std::cerr);
            }};
}

// Runs the subcommand that was parsed; a CToolError is a usage error (2), any other exception
// one that escaped from the library (3).
int RunParsed(const std::vector<Subcommand>& subcommands, const CGlobalOptions& options)
{
    try {
        CSubcommands calls(options, std::cout, std::cerr);
        int code = 0;
        for (const Subcommand& subcommand : subcommands) {
            if (subcommand.app->parsed()) {
                code = subcommand.run(calls);
                break;
            }
        }
        std::cout.flush();
        return code;
    } catch (const CToolError& e) {
        std::cout.flush();
        std::cerr << "nyxui: " << e.what() << '\n';
        return kExitUsage;
    } catch (const std::exception& e) {
        std::cout.flush();
        std::cerr << "nyxui: an exception escaped: " << e.what() << '\n';
        return kExitException;
    }
}

}  // namespace

int main(int argc, char** argv)
{
    CLI::App app{kDescription, "nyxui"};
    app.footer(FilesSection(std::string()) + kFooterEnd);
    app.set_version_flag("--version", std::string("nyxui ") + NYXUI_VERSION);
    app.require_subcommand(1);
    // A global option the subcommand does not know goes to nyxui itself, so that global
    // options may follow the subcommand as well ("nyxui lint --json").
    app.fallthrough();
    // A single-valued option given twice takes its last value, as shells and scripts expect.
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);

    CGlobalOptions options;
    OptionalGlobals optional;
    AddGlobalOptions(app, options, optional);
    // In the order that --help lists them.
    const std::vector<Subcommand> subcommands = {AddEnabled(app), AddRun(app), AddExec(app), AddBatch(app),
                                                 AddList(app), AddExplain(app, options), AddLint(app, options),
                                                 AddTest(app, options), AddInputs(app, options),
                                                 AddAffected(app, options), AddGraph(app, options),
                                                 AddWatch(app, options)};
    for (const Subcommand& subcommand : subcommands) subcommand.app->footer(SubcommandFooter(subcommand.app->get_name()));

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // Help and version are successes; every other parse error is a usage error.
        return app.exit(e) == 0 ? 0 : kExitUsage;
    }
    optional.CopyGivenInto(options);
    return RunParsed(subcommands, options);
}
