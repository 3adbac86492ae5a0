#pragma once

// The monospace font families the terminal font list offers: measured once per process
// on the background executor, shared by every settings tab of the run.

#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace korvane::settings_panel {

using FontFamilies = std::shared_ptr<const std::vector<std::string>>;

// Whether a family, resolved at weight 400 and pixel size 16 without substitution, has
// "i" and "M" of the same advance (within 0.01) and an "M" narrower than 12.8 pixels.
bool is_monospace_family(const QString& family);

// The installed families that pass, in the text system's sorted order, without names
// that begin with "."; computed on first use, then the same list. Blocks while measuring.
FontFamilies monospace_font_families();

// Computes the list on the background executor and hands it to `done` on the UI thread.
// `done` is dropped unrun when `alive` has expired by then.
void load_font_families(std::weak_ptr<void> alive, std::function<void(FontFamilies)> done);

}  // namespace korvane::settings_panel
