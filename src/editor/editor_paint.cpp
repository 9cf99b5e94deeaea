#include "editor/plugin_editor.h"

#include "plugin/plugin_processor.h"

void OrvikEditor::paint(juce::Graphics& g) { g.fillAll(oqui::col::table); }
