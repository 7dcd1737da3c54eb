// libvoxtane.so is voxtane_core linked whole; this file only gives the shared
// library a translation unit of its own. The exports live in their subsystems.
namespace {
[[maybe_unused]] constexpr int library_entry = 0;
}
