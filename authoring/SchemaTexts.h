// The texts of the configuration file schemas (JSON Schema draft-04), compiled in from
// authoring/schemas/ so that validation needs no installed files.
#pragma once

// command-file.schema.json: a command file ("Commands" and "Enable").
extern const char* const kCommandFileSchemaText;
// enable-block-file.schema.json: an enable-block file ("Enable"); its blocks refer to the
// definitions of the command-file schema by the relative name "command-file.schema.json".
extern const char* const kEnableBlockFileSchemaText;
