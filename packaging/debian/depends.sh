#!/usr/bin/env bash
# The Debian package's Depends for the Linux modules MODULE... of one architecture, as
# dpkg-shlibdeps works them out from the libraries they need and the symbols they take from them,
# on standard output. Run it on the system the modules were built on (scripts/release.sh runs it in
# the Debian 11 root), so that each version is the oldest the modules can take.
#   depends.sh ARCH MODULE...      (ARCH x86_64 or aarch64)
set -euo pipefail
# shellcheck source=packaging/lib.sh
source "$(dirname "$0")/../lib.sh"

[ $# -ge 2 ] || { echo "usage: $0 ARCH MODULE..." >&2; exit 2; }
arch=$1
shift
[ -n "${linux_deb_arch[$arch]:-}" ] || fail "no architecture '$arch': x86_64 or aarch64"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/debian/glazewheel"
# dpkg-shlibdeps reads the package's name and architecture from a control file in debian/.
printf 'Source: glazewheel\n\nPackage: glazewheel\nArchitecture: %s\n' "${linux_deb_arch[$arch]}" > "$scratch/debian/control"
libraries=()
for module in "$@"; do
    check_linux_module "$module" "$(readelf --dyn-syms --wide "$module" | grep -q ' lv2_descriptor$' && echo LV2 || echo VST3)" "$arch"
    cp "$module" "$scratch/debian/glazewheel/module-${#libraries[@]}.so"
    libraries+=("-edebian/glazewheel/module-${#libraries[@]}.so")
done
# (It warns that the modules are not where the package installs them, which does not matter here.)
depends=$(cd "$scratch" && DEB_HOST_ARCH=${linux_deb_arch[$arch]} dpkg-shlibdeps -O "${libraries[@]}" \
    2> >(grep -v "should already be installed in their package's directory" >&2) | sed -n 's/^shlibs:Depends=//p')
[ -n "$depends" ] || fail "dpkg-shlibdeps found no dependencies of $*"
echo "$depends"
