#!/usr/bin/env bash
# A short tour of the drawing example with nyxui: what the command file declares, how the
# enable blocks answer for different selections, and what running a command does to the
# selected shapes' data. Usage: scripts/demo.sh [BUILD_DIR] (default build/dev).
set -euo pipefail
cd "$(dirname "$0")/.."

build="${1:-build/dev}"
nyxui="$build/bin/nyxui"
if [ ! -x "$nyxui" ]; then
    echo "demo: $nyxui not found; build first: cmake --preset dev && cmake --build --preset dev" >&2
    exit 1
fi

# The host setting of the drawing application "NYXDraw", a member of the product family: its
# configuration folder holds the command file, the application enable blocks lie in
# examples/UICfg/EnableBlock/NYXDraw and the system ones in examples/System/UICfg/EnableBlock.
host=(--app-config examples/NYXDraw/Config --system-config examples/System --app-name NYXDraw --family
      --plugins "$build/examples/plugins" --commands examples/NYXDraw/Config/DrawCommands.json)
if [ -f "$build/examples/classes.json" ]; then
    host+=(--classes "$build/examples/classes.json")
fi

if [ -t 1 ]; then bold=$'\e[1m'; dim=$'\e[2m'; plain=$'\e[0m'; else bold=""; dim=""; plain=""; fi
step() { printf '\n%s== %s%s\n' "$bold" "$*" "$plain"; }
note() { printf '%s%s%s\n' "$dim" "$*" "$plain"; }
# Runs nyxui with the host setting above and shows the call without it.
show() {
    printf '%s$ nyxui %s%s\n' "$dim" "$*" "$plain"
    local code=0
    "$nyxui" "${host[@]}" "$@" || code=$?
    if [ "$code" -ne 0 ]; then note "(exit code $code)"; fi
}
sel() { echo "examples/selections/$1.json"; }

step "The host options used in every call below"
note "nyxui ${host[*]} SUBCOMMAND ..."

step "What the drawing application declares: commands, enable blocks, load warnings"
show list

step "Enablement follows the selection"
note "Grouping needs editable shapes that are not grouped yet:"
show enabled Shape.Group --selection "$(sel two-shapes)"
show enabled Shape.Group --selection "$(sel grouped)"
note "...and ungrouping the opposite:"
show enabled Shape.Ungroup --selection "$(sel grouped)"
note "A shape on a locked layer cannot move; the rule reads the parent layer's data:"
show enabled Shape.MoveRight --selection "$(sel two-shapes)"
show enabled Shape.MoveRight --selection "$(sel locked-layer)"
note "Bold applies to texts only:"
show enabled Text.Bold --selection "$(sel two-shapes)"
show enabled Text.Bold --selection "$(sel title-text)"
note "Scripts ask for JSON:"
show --json enabled Shape.Unlock --selection "$(sel locked-shape)"
note "A menu refresh: every command's state for one selection in one call, with the reason of each:"
show enabled --all --why --selection "$(sel locked-layer)"

step "Running a command changes the selected shapes' data"
note "Shape.MoveRight binds {\"DX\": 10, \"DY\": 0} and moves both shapes: X goes from 40 to 50 and from 57 to 67."
show run Shape.MoveRight --selection "$(sel two-shapes)"
note "Shape.Group puts both shapes into one group:"
show run Shape.Group --selection "$(sel two-shapes)"

step "A procedure can stop its command, or fail"
note "Shape.Tidy runs three procedures; the first stops the command (execution result 3) when nothing is selected:"
show run Shape.Tidy
note "run does not ask whether the command is enabled (a host's menu does that first);"
note "grouping a single shape fails, and nyxui exits with 1:"
show run Shape.Group --selection "$(sel locked-layer)"

step "One procedure body on JSON, and a batch"
note "ShapeBounds reads the input object and writes the bounding box into the output object:"
show exec --body examples/bodies/shape-bounds.json --input examples/data/bounds-input.json
note "NormalizeColours rewrites every colour of every data set as #rrggbb (\"#36C\" becomes \"#3366cc\"):"
show batch --body examples/bodies/normalize-colours.json --data examples/data/palette.json

if [ -f "$build/examples/classes.json" ]; then
    step "An automation procedure: a method of the automation object NYXDraw.Shapes"
    note "Shape.AlignTop calls Align with {\"Edge\": \"top\"}: the ellipse moves up to Y = 30, the rectangle's top."
    show run Shape.AlignTop --selection "$(sel two-shapes)"
fi

step "Authoring: lint, explain and rule tests"
note "lint checks the configuration as the engine reads it (exit code 1 on errors):"
show lint
note "explain shows why a command is disabled for a selection, item by item:"
show explain Shape.Group --selection "$(sel grouped)"
note "A rule that goes wrong without a word: a misspelt block name, an unknown operator, numbers compared as texts."
broken="$(mktemp -d)"
trap 'rm -rf "$broken"' EXIT
cat > "$broken/Broken.json" <<'JSON'
{"Commands": {"Shape.Broken": {"Procedures": [{"BodyType": "C++Dll", "BodyName": "NYXDrawProcs", "ProcedureName": "MoveShapes"}],
                               "Enable": "Draw.Movabel"}},
 "Enable": {"Draw.Front": {"EnableItems": [
   {"ConditionType": "attributevalue", "Class": "Shape", "Property": "Z", "Operator": "=>", "Value": "5"},
   {"ConditionType": "attributevalue", "Class": "Shape", "Property": "Z", "Operator": ">", "Value": "10"}]}}}
JSON
show --commands "$broken/Broken.json" lint
note "test checks the expected answers of examples/CASES.json (exit code 1 on a mismatch):"
show test examples/CASES.json

step "More"
note "nyxui --help, docs/nyxui.md, docs/formats.md and docs/authoring.md"
