#!/usr/bin/env bash
# Installs every build, run and test dependency of Tavlo from Debian's packages.
set -euo pipefail
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends \
  build-essential cmake ninja-build ccache pkg-config git clang libclang-rt-14-dev \
  libgtest-dev libgmock-dev libbenchmark-dev \
  zlib1g-dev libdeflate-dev libjpeg62-turbo-dev libzip-dev libxml2-dev zip epubcheck \
  nlohmann-json3-dev libcli11-dev \
  qt6-base-dev qt6-base-dev-tools qt6-tools-dev qt6-tools-dev-tools \
  qt6-webengine-dev qt6-webengine-dev-tools qt6-multimedia-dev qt6-pdf-dev \
  qt6-image-formats-plugins qt6-l10n-tools libqt6svg6-dev libgl-dev \
  gstreamer1.0-plugins-good gstreamer1.0-plugins-bad gstreamer1.0-plugins-ugly \
  gstreamer1.0-libav gstreamer1.0-pulseaudio gstreamer1.0-alsa timgm6mb-soundfont \
  fonts-noto-cjk fonts-wqy-zenhei xvfb xauth x11-utils imagemagick \
  pulseaudio libreoffice-writer-nogui libreoffice-calc-nogui libreoffice-impress-nogui \
  shared-mime-info xdg-utils desktop-file-utils libglib2.0-bin
