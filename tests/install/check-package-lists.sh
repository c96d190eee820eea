#!/usr/bin/env bash
# The package lists as a newcomer meets them: installed on a minimal Debian (what debootstrap's
# minbase makes: the required and essential packages and apt), they bring everything that CI
# uses. apt works that out from its own package lists with --simulate, so nothing is downloaded
# or installed; what CI uses is read off this machine: each file's package, as dpkg knows it.
# What CI uses: every file the release build's configure found, every file the linker opens for
# a program linked as each preset links (g++; g++ with the sanitizers; g++ with ThreadSanitizer;
# clang++ with libFuzzer and the sanitizers), and the commands and files of
# tests/install/needed-by-ci.txt.
# Exits 77 (skipped) when apt has no package lists to work from.
set -euo pipefail
source_dir=$1
build=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

lists_dir=/var/lib/apt/lists/
eval "$(apt-config shell lists_dir Dir::State::Lists/d)"
if ! compgen -G "${lists_dir%/}/*_Packages*" >/dev/null; then
  echo "skipped: apt has no package lists (apt-get update fetches them)"
  exit 77
fi

packages_of_lists() {
  grep -hvE '^[[:space:]]*(#|$)' "$source_dir/scripts/debian-build-packages.txt" \
    "$source_dir/scripts/debian-packages.txt"
}

# The minimal system's own packages, as the archive marks them.
apt-cache dumpavail | awk 'BEGIN { RS = "" } {
  name = ""; wanted = 0
  n = split($0, fields, "\n")
  for (i = 1; i <= n; i++) {
    if (fields[i] ~ /^Package: /) name = substr(fields[i], 10)
    if (fields[i] ~ /^(Priority: required|Essential: yes)$/) wanted = 1
  }
  if (name == "apt") wanted = 1
  if (wanted && !(name in seen)) { seen[name] = 1; print name }
}' >"$work/minimal"
[[ $(wc -l <"$work/minimal") -ge 20 ]] || {
  echo "apt's package lists name too few required packages:" >&2
  cat "$work/minimal" >&2
  exit 1
}

# On a system where nothing is installed yet, the minimal one and the lists together, as
# scripts/setup.sh installs them.
: >"$work/status"
mapfile -t wanted < <(cat "$work/minimal" && packages_of_lists)
if ! apt-get --simulate -o Dir::State::status="$work/status" -o Debug::NoLocking=1 \
  install --no-install-recommends "${wanted[@]}" >"$work/simulated" 2>&1; then
  echo "apt cannot install the package lists on a minimal Debian:" >&2
  cat "$work/simulated" >&2
  exit 1
fi
sed -nE 's/^Inst ([^ :]+)(:[^ ]+)? .*/\1/p' "$work/simulated" | sort -u >"$work/installed"

# The files CI uses.
needed=()
while IFS= read -r line; do
  [[ $line =~ ^[A-Za-z0-9_]+:FILEPATH=(/.+)$ && -f ${BASH_REMATCH[1]} ]] &&
    needed+=("$(realpath "${BASH_REMATCH[1]}")")
  [[ $line =~ ^[A-Za-z0-9_]+_DIR:PATH=(/.+)$ && -d ${BASH_REMATCH[1]} ]] &&
    needed+=("${BASH_REMATCH[1]}")
done <"$build/CMakeCache.txt"

printf 'int main() { return 0; }\n' >"$work/main.cpp"
printf '%s\n' '#include <cstddef>' '#include <cstdint>' \
  'extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t*, std::size_t) { return 0; }' \
  >"$work/fuzz.cpp"
linked_files() {
  local output
  if ! output=$("$@" -o "$work/linked" -Wl,--trace 2>&1); then
    echo "this machine cannot link: $*" >&2
    echo "$output" >&2
    exit 1
  fi
  grep -oE '/[^ ()]+' <<<"$output" | while read -r path; do
    [[ -f $path ]] && realpath "$path"
  done
}
mapfile -t -O "${#needed[@]}" needed < <(
  linked_files g++ "$work/main.cpp"
  linked_files g++ -fsanitize=address,undefined "$work/main.cpp"
  linked_files g++ -fsanitize=thread "$work/main.cpp"
  linked_files clang++ -fsanitize=fuzzer,address,undefined "$work/fuzz.cpp"
)

system_path=/usr/sbin:/usr/bin:/sbin:/bin
while IFS= read -r entry; do
  [[ -z $entry || $entry == \#* ]] && continue
  if [[ $entry == /* ]]; then
    matched=$(compgen -G "$entry" || true)
    [[ -n $matched ]] || {
      echo "CI needs $entry, which this machine does not have" >&2
      exit 1
    }
    mapfile -t -O "${#needed[@]}" needed < <(xargs -d '\n' realpath <<<"$matched")
  else
    found=$(PATH=$system_path command -v "$entry" || true)
    [[ -n $found ]] || {
      echo "CI needs the command $entry, which this machine does not have" >&2
      exit 1
    }
    needed+=("$(realpath "$found")")
  fi
done <"$source_dir/tests/install/needed-by-ci.txt"

# Each file's packages (a folder may belong to several: one of them will do). dpkg records some
# files under /lib or /bin, which /usr holds on a merged system, so the other spelling is tried
# too.
other_spelling() {
  case $1 in
    /usr/*) echo "${1#/usr}" ;;
    *) echo "/usr$1" ;;
  esac
}
missing=0
for path in $(printf '%s\n' "${needed[@]}" | sort -u); do
  owners=$(dpkg-query -S "$path" 2>/dev/null || dpkg-query -S "$(other_spelling "$path")" \
    2>/dev/null || true)
  owners=$(sed -nE 's/^(.*): [^:]*$/\1/p' <<<"$owners" | tr ',' '\n' |
    sed -E 's/^ +//; s/:[a-z0-9]+$//' | sort -u)
  if [[ -z $owners ]]; then
    echo "CI uses $path, which no Debian package installed" >&2
    missing=1
  elif ! grep -qxFf "$work/installed" <<<"$owners"; then
    echo "CI uses $path, from $(tr '\n' ' ' <<<"$owners")which the package lists do not install" \
      "on a minimal Debian" >&2
    missing=1
  fi
done
[[ $missing -eq 0 ]]
echo "the package lists install on a minimal Debian all of the ${#needed[@]} files CI uses"
