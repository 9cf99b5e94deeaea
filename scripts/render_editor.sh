#!/usr/bin/env bash
# Renders the editor headless (under Xvfb) into docs/editor.png, the README's
# picture, or into the PNG path given. With --timing it prints the paint
# times instead.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"${JOBS:-$(nproc)}" --target oq_editor_tests

run() {
  xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" \
    build/tests/editor/oq_editor_tests --gtest_also_run_disabled_tests --gtest_filter="$1"
}

if [ "${1:-}" = "--timing" ]; then
  run 'GraphicsRender.DISABLED_PaintTimes'
else
  OQ_EDITOR_PICTURE="$(realpath -m "${1:-docs/editor.png}")" run 'GraphicsRender.DISABLED_EditorPicture'
fi
