#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Renders q5v-updater.svg into the PNG that is installed next to it. The PNG is committed,
# so building needs no SVG renderer; run this again after editing the SVG.
#   packaging/make-icon.sh
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/common.sh"

# ImageMagick on Debian 12 has no SVG reader of its own; librsvg's renderer draws it.
q5v_install_packages librsvg2-bin

here="$Q5V_ROOT/packaging"
rsvg-convert --width 128 --height 128 --output "$here/q5v-updater-128.png" "$here/q5v-updater.svg"
echo "Wrote packaging/q5v-updater-128.png"
