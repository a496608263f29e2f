#include "QXUSwap/Opener.hpp"

namespace qx {

namespace {

const char* const kOpenerScript = R"SH(bg=0 flag= target=
envs=()
while [ $# -gt 0 ]; do
  case $1 in
    -g) bg=1; shift ;;
    -n) shift ;;
    --env) [ $# -ge 2 ] || exit 64; envs+=("$2"); shift 2 ;;
    -a|-b) [ $# -ge 2 ] || exit 64; flag=$1 target=$2; shift 2; break ;;
    *) exit 64 ;;
  esac
done
[ -n "$flag" ] || exit 64
[ "$bg" = 1 ] && unset XDG_ACTIVATION_TOKEN DESKTOP_STARTUP_ID
for e in "${envs[@]}"; do case $e in [A-Za-z_]*=*) export "$e" ;; esac; done
if [ "$flag" = -a ]; then
  name=orlen-player json=
  meta=$target/share/orlen-player/bundle.json
  [ -f "$meta" ] && { IFS= read -r -d '' json <"$meta"; } 2>/dev/null
  named='"executable"[[:space:]]*:[[:space:]]*"([^"]*)"'
  if [[ $json =~ $named ]]; then
    value=${BASH_REMATCH[1]}
    case $value in
      *\\*) exit 1 ;;
      ''|.|..|*/*) ;;
      *) name=$value ;;
    esac
  fi
  prog=$target/bin/$name
  [ -f "$prog" ] && [ -x "$prog" ] || exit 1
  unit=
  while IFS= read -r line; do case $line in 0::*) unit=${line#0::} ;; esac; done 2>/dev/null </proc/self/cgroup
  case ${unit##*/} in
    *.service)
      if command -v systemd-run >/dev/null 2>&1 &&
         systemd-run --user --scope --collect --quiet setsid -f "$prog" "$@" </dev/null >/dev/null 2>&1; then
        exit 0
      fi ;;
  esac
  exec setsid -f "$prog" "$@" </dev/null >/dev/null 2>&1
fi
case $target in ''|.*|*[!A-Za-z0-9._-]*) exit 64 ;; esac
IFS=: read -r -a dirs <<<"${XDG_DATA_HOME:-$HOME/.local/share}:${XDG_DATA_DIRS:-/usr/local/share:/usr/share}"
for d in "${dirs[@]}"; do
  if [ -n "$d" ] && [ -f "$d/applications/$target.desktop" ]; then
    exec gio launch "$d/applications/$target.desktop" "$@" </dev/null >/dev/null 2>&1
  fi
done
exit 1
)SH";

}  // namespace

const char* Opener::script() { return kOpenerScript; }

std::vector<std::string> Opener::prefix() { return {"-c", kOpenerScript, "qxu-open"}; }

std::vector<std::string> Opener::command(const std::vector<std::string>& args) {
    std::vector<std::string> out = {kShell};
    auto p = prefix();
    out.insert(out.end(), p.begin(), p.end());
    out.insert(out.end(), args.begin(), args.end());
    return out;
}

}  // namespace qx
