#!/usr/bin/env bash
# The page test: the release's product page (its Glazewheel-<version>-site.zip) unpacked among the
# release's files and loaded from disk in Debian's Chromium, headless, by page-test.mjs beside this
# (its top says what it checks), with the code's tables as LINUX_BUILD's glazewheel-site-tables
# reads them out. playwright-core, the one npm package it needs, is installed at test time into
# LINUX_BUILD/tests/site/npm from package-lock.json; it drives the system's Chromium and downloads
# no browser. Screenshots at a phone's and a desktop's width go to
# LINUX_BUILD/tests/site/screenshots.
#   tests/site/run.sh RELEASE LINUX_BUILD
#   tests/site/run.sh --missing     prints what this machine lacks for the test, or nothing
# Chromium is the one on PATH, or $GLAZEWHEEL_CHROMIUM.
set -euo pipefail
cd "$(dirname "$0")/../.."
version=$(head -n 1 VERSION)
site_zip=Glazewheel-$version-site.zip

chromium=${GLAZEWHEEL_CHROMIUM:-$(command -v chromium || true)}

missing() {
    local lacking=()
    [ -n "$chromium" ] && [ -x "$chromium" ] || lacking+=("no Chromium (chromium on PATH or GLAZEWHEEL_CHROMIUM)")
    command -v node >/dev/null || lacking+=("no Node.js (node)")
    command -v npm >/dev/null || lacking+=("no npm")
    command -v mpg123 >/dev/null || lacking+=("no mpg123")
    command -v unzip >/dev/null || lacking+=("no unzip")
    [ ${#lacking[@]} -eq 0 ] || echo "$(IFS=';'; echo "${lacking[*]}" | sed 's/;/, /g'), which scripts/setup.sh installs"
}

if [ "${1:-}" = --missing ]; then
    missing
    exit 0
fi

[ $# -eq 2 ] || { echo "usage: $0 RELEASE LINUX_BUILD, or $0 --missing" >&2; exit 2; }
release=$(realpath "$1")
linux_build=$(realpath "$2")

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

lacking=$(missing)
[ -z "$lacking" ] || fail "the page test cannot run here: $lacking"
tables=$linux_build/tests/site/glazewheel-site-tables
[ -x "$tables" ] || fail "$tables is missing: build $linux_build"
[ -f "$release/$site_zip" ] || fail "$release has no $site_zip: make the release"

echo "=== the product page in $("$chromium" --version 2>/dev/null | head -n 1)"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# playwright-core, from the lock file, beside the test (which finds it there).
npm_folder=$linux_build/tests/site/npm
mkdir -p "$npm_folder"
cp tests/site/package.json tests/site/package-lock.json tests/site/page-test.mjs "$npm_folder/"
(cd "$npm_folder" && npm ci --no-audit --no-fund --loglevel=error --prefer-offline >/dev/null) \
    || fail "npm could not install the page test's packages (tests/site/package-lock.json)"

# The page as it is published: its folder unpacked among the release's files.
view=$scratch/release
mkdir "$view"
unzip -q "$release/$site_zip" -d "$view"
[ -f "$view/site/index.html" ] || fail "$site_zip holds no site/index.html"
(cd "$release" && find . -mindepth 1 -maxdepth 1 -printf '%P\n') | LC_ALL=C sort > "$scratch/release-files.txt"
"$tables" > "$scratch/tables.json" || fail "$tables failed"

node "$npm_folder/page-test.mjs" --page "$view/site/index.html" --tables "$scratch/tables.json" \
    --release "$scratch/release-files.txt" --site-zip "$site_zip" --chromium "$chromium" \
    --screenshots "$linux_build/tests/site/screenshots"
echo "=== the product page: every check passed"
