#pragma once

#include <QString>

#include <vector>

// This user's processes that run a given program file (full path; the own process left out). The
// launcher looks after its classroom and other launchers of its own install this way: a program of the
// same name elsewhere is none of its business.
namespace lobby {

std::vector<long> programInstances(const QString& program);
bool programRunning(const QString& program);
// Ends them and waits (at most waitMs) until they are gone, so that a new start does not meet the
// single-instance lock of an ended one. Returns how many were ended.
int endProgramInstances(const QString& program, int waitMs = 3000);

}  // namespace lobby
