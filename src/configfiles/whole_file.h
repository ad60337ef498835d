#pragma once
// A file written whole or not at all: what the technician saves replaces the old file only once
// every byte is on the disk, so a full disk or a pulled stick leaves the old file as it was.
//
//   std::string error;
//   if (!WriteWhole("unit.cfg", bytes, error)) { ... "Not saved: " + error ... }
#include <QByteArray>

#include <string>

namespace kelvane::configfiles {

// The bytes into `path` whole, or the file as it was; false with `error` set when they could not be.
bool WriteWhole(const std::string& path, const QByteArray& bytes, std::string& error);

} // namespace kelvane::configfiles
