/*
 * Asks GSettings whether desktop animations are off, after checking that the setting exists.
 */
#include "shared/motion.h"

#include <gio/gio.h>

namespace korvane::shared {

bool desktop_reduces_motion() {
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  if (!source) return false;
  GSettingsSchema* schema = g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE);
  if (!schema) return false;
  const bool has_key = g_settings_schema_has_key(schema, "enable-animations");
  g_settings_schema_unref(schema);
  if (!has_key) return false;
  // Reached only with schema and key both found: GIO aborts the program when either is missing, so
  // the checks above must stay first.
  GSettings* settings = g_settings_new("org.gnome.desktop.interface");
  const bool animate = g_settings_get_boolean(settings, "enable-animations");
  g_object_unref(settings);
  return !animate;
}

}  // namespace korvane::shared
