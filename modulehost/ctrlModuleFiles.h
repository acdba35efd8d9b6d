// A module's files travel together: the module, its dialog library, its help
// folder and its picture, each named after the module.
#pragma once

#include <string>

// Copies the module File to Target (another module path) with the files that
// belong to it, renamed after Target. Each companion is looked for under File's
// name first, then under Target's name in File's folder (a download renamed
// name[1].kvd keeps its companions' names). Only the module itself must copy.
// A file that is replaced keeps its mapping in a program that has it loaded.
bool CopyModuleFiles(const std::string& File, const std::string& Target);
