// Hostile content given to the whole program: it is refused and nothing outside the issue changes.
#include <gtest/gtest.h>

#include "e2e/harness.h"
#include "e2e/issue_builder.h"

namespace kova::e2e {
namespace {

}  // namespace
}  // namespace kova::e2e
