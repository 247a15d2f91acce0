// Writing CRDATA00 archives: what the packer and the tests use to make data files.
#pragma once

#include <string>
#include <vector>

namespace kova {

struct PackItem {
  std::string name;                  // entry name, "\" between folders, at most 63 characters
  std::vector<unsigned char> bytes;  // the entry's contents
};

// Builds a whole archive in memory: the header, each item's bytes (one LZRW3
// block when that is shorter than the item, else stored) in the given order, and
// the directory at the end. False with a message in *error when a name is empty
// or longer than 63 characters, or the archive would pass 4 GiB.
bool BuildArchive(const std::vector<PackItem>& items, std::vector<unsigned char>* archive,
                  std::string* error);

}  // namespace kova
