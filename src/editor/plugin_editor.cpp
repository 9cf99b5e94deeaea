#include "editor/plugin_editor.h"

#include "plugin/plugin_processor.h"

OrvikEditor::OrvikEditor(OrvikProcessor& processor)
    : juce::AudioProcessorEditor(processor), proc(processor), screen(processor)
{
    setSize(1100, 790);
}

OrvikEditor::~OrvikEditor() = default;

void OrvikEditor::resized() {}
void OrvikEditor::timerCallback() {}
void OrvikEditor::setPage(int newPage) { page = newPage; }
void OrvikEditor::showAlgorithmMenu() {}
void OrvikEditor::showPresetMenu() {}
void OrvikEditor::selectProgram(int) {}
