#!/usr/bin/env bash
# Installs a build tree into a fresh temporary prefix and checks what arrived
# there: exactly the programs in bin, each of which runs; headers, all in
# include/tessaly, and library archives that a program compiles and links
# against; the bundled example data, read by the installed programs; the
# README's library example, built with its own command line.
#
# install_test.sh BUILD_DIR README CXX [FLAG...]   (FLAGs go to the compile and link)
set -euo pipefail
build=$1 readme=$2 cxx=$3
shift 3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The prefix is $HOME/tessaly for the README's example, with $work/home as HOME.
prefix=$work/home/tessaly
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

if ! cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1; then
  cat "$work/install.log" >&2
  echo "FAIL: cmake --install $build --prefix $prefix" >&2
  exit 1
fi

# bin holds the programs and nothing else (no test programs).
with_options=(vanguard splitter subsetsearch binregions codebookregions centerregions
              blendview bellview abstainview layerexport tallyexport blend spikegen)
expected=$(printf '%s\n' "${with_options[@]}" plot2ps tsyview | sort)
actual=$(ls "$prefix/bin" | sort)
[ "$actual" = "$expected" ] ||
  fail "$prefix/bin holds"$'\n'"$actual"$'\n'"instead of"$'\n'"$expected"

# "-help" prints the option table on standard error and exits with status 1.
for p in "${with_options[@]}"; do
  status=0
  "$prefix/bin/$p" -help >"$work/out" 2>"$work/err" </dev/null || status=$?
  if [ "$status" -ne 1 ] || [ -s "$work/out" ] || [ "$(head -n 1 "$work/err")" != "Arguments are:" ] ||
     [ "$(wc -l <"$work/err")" -lt 2 ]; then
    fail "$p -help: status $status, output:"$'\n'"$(cat "$work/out" "$work/err")"
  fi
done

# plot2ps has no option table: it answers -help with its usage line.
status=0
"$prefix/bin/plot2ps" -help >"$work/out" 2>"$work/err" </dev/null || status=$?
if [ "$status" -eq 0 ] || [ -s "$work/out" ] || ! grep -q '^usage: plot2ps' "$work/err"; then
  fail "plot2ps -help: status $status, output:"$'\n'"$(cat "$work/out" "$work/err")"
fi

# tsyview started without a display must get as far as the toolkit's
# complaint, which shows that the installed program loads its shared
# libraries; its -help needs no display and lists its options and its keys.
if [ ! -x "$prefix/bin/tsyview" ]; then
  fail "tsyview is not installed as an executable"
else
  status=0
  env -u DISPLAY "$prefix/bin/tsyview" >"$work/out" 2>"$work/err" </dev/null || status=$?
  if [ "$status" -eq 0 ] || ! grep -q "Can't open display" "$work/err"; then
    fail "tsyview without a display: status $status, output:"$'\n'"$(cat "$work/out" "$work/err")"
  fi
  status=0
  env -u DISPLAY "$prefix/bin/tsyview" -help >"$work/out" 2>"$work/err" </dev/null || status=$?
  missing=()
  for want in '^Arguments are:$' '^-plotwidth  *<int> .*= 1023$' '^-plotheight  *<int> .*= 780$' \
              '^-nobatch  *<flag> ' '^-linkname  *<str> ' '^Keyboard commands:$' \
              '^h - ' '^P - ' '^s - ' '^c - ' '^n - ' '^p - ' '^o - ' '^q - ' '^? - '; do
    grep -q -- "$want" "$work/err" || missing+=("$want")
  done
  if [ "$status" -ne 1 ] || [ -s "$work/out" ] || [ ${#missing[@]} -gt 0 ]; then
    fail "tsyview -help: status $status, lacking ${missing[*]:-nothing}, output:"$'\n'"$(cat "$work/out" "$work/err")"
  fi
fi

# The installed examples, read by the installed programs: a clustering run on
# the iris data, and a structure plot turned into PostScript.
share=$prefix/share/tessaly
if ! "$prefix/bin/vanguard" -train -cluster_by_class -delta 0.5 -pathdata "$share" \
       -fdescribe iris.desc -finput iris.data -pathexp "$work" -fparam iris.param \
       >"$work/out" 2>&1 || ! grep -q '^TOTAL	20$' "$work/out"; then
  fail "vanguard on $share/iris.data:"$'\n'"$(cat "$work/out")"
fi
if ! "$prefix/bin/bellview" -fparam "$share/iris_gauss.param" -fdescribe "$share/iris.desc" \
       -no_graphics -fplot "$work/iris_gauss.plot" >"$work/out" 2>&1 ||
   ! "$prefix/bin/plot2ps" "$work/iris_gauss.plot" >"$work/iris_gauss.ps" 2>>"$work/out" ||
   [ "$(head -c 4 "$work/iris_gauss.ps")" != "%!PS" ]; then
  fail "bellview and plot2ps on $share/iris_gauss.param:"$'\n'"$(cat "$work/out")"
fi

# Every header lies in include/tessaly, away from other packages' headers;
# a program includes each of them by that folder, with nothing but the
# prefix's include folder on its search path, and links against the archives.
if [ "$(ls -A "$prefix/include")" != tessaly ]; then
  fail "$prefix/include holds"$'\n'"$(ls -A "$prefix/include")"$'\n'"instead of the folder tessaly alone"
fi
{
  for h in "$prefix"/include/tessaly/*.h; do echo "#include <tessaly/${h##*/}>"; done
  echo '#include <cstdio>'
  echo '#include <cstdlib>'
  echo 'int main() {'
  echo '  void *block = drawkit_malloc(16, "for the install test");'
  echo '  std::printf("%s\n", path_build("dir", "file"));'
  echo '  std::free(block);'
  echo '  return 0;'
  echo '}'
} >"$work/use.cc"
if ! "$cxx" -std=c++20 -Wall -Wextra "$@" -I"$prefix/include" "$work/use.cc" \
       -L"$prefix/lib" -lxdrawkit -lnn -lnnerrors -loutfile -lm -o "$work/use" >"$work/out" 2>&1; then
  fail "a program on the installed headers and archives does not build:"$'\n'"$(cat "$work/out")"
elif [ "$("$work/use")" != "dir/file" ]; then
  fail "the program built on the installed archives printed $("$work/use")"
fi

# The README's library example: its only cpp block is the program, the c++
# line of the first console block after it builds it (run as written, in HOME,
# with this tree's compiler and flags in place of c++), and the first text
# block after that shows what it prints.
LC_ALL=C awk -v dir="$work" '
  /^```/ && tag == "" {
    tag = substr($0, 4)
    if (tag == "cpp") part = ++cpps == 1 ? "program" : ""
    else if (tag == "console" && found == 1) part = "link"
    else if (tag == "text" && found == 2) part = "shown"
    else part = ""
    next
  }
  /^```/ {
    if (part != "") found++
    tag = part = ""
    next
  }
  part == "link" && !/^c\+\+ / { next }
  part != "" { print > (dir "/readme_" part) }
  END { exit cpps == 1 ? 0 : 1 }' "$readme" || fail "$readme holds no single cpp block"
if [ ! -s "$work/readme_program" ] || [ "$(grep -c '' "$work/readme_link" 2>/dev/null)" != 1 ] ||
   [ ! -s "$work/readme_shown" ]; then
  fail "$readme: no program, c++ line and shown output of the library example"
else
  cp "$work/readme_program" "$work/home/my_program.cc"
  link=$(cat "$work/readme_link")
  compiler=$(printf '%q ' "$cxx" "$@")
  if ! (cd "$work/home" && HOME=$work/home bash -c "$compiler${link#c++ }") >"$work/out" 2>&1; then
    fail "the README's library example does not build with${link#c++}:"$'\n'"$(cat "$work/out")"
  else
    printed=$("$work/home/a.out" 2>&1) || true
    [ "$printed" = "$(cat "$work/readme_shown")" ] ||
      fail "the README's library example printed"$'\n'"$printed"$'\n'"instead of"$'\n'"$(cat "$work/readme_shown")"
  fi
fi

if [ "$failures" -ne 0 ]; then exit 1; fi
echo "installed and checked: $(ls "$prefix/bin" | wc -l) programs, $(ls "$prefix/include/tessaly" | wc -l) headers, $(ls "$prefix/lib" | wc -l) archives, $(ls "$share" | wc -l) example files"
