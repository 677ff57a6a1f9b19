#!/usr/bin/env bash
# The page generator on small templates: a page that it fills in, and pages it refuses (a file the
# page names that the site lacks, a file the site holds that the page does not name, an address on
# the network, an unknown field, a block without its end), each with its one line and no
# index.html left behind.
#   generator.sh GENERATOR PICTURE.png
set -euo pipefail
generator=${1:?usage: $0 GENERATOR PICTURE.png}
picture=${2:?usage: $0 GENERATOR PICTURE.png}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# A site folder with the picture and a style sheet, for a template: site_for NAME TEMPLATE.
site_for() {
    mkdir -p "$scratch/$1/site/images"
    cp "$picture" "$scratch/$1/site/images/picture.png"
    echo "body { }" > "$scratch/$1/site/style.css"
    printf '%s\n' "$2" > "$scratch/$1/page.html"
}

good='<link rel="stylesheet" href="style.css">
<h1>{{version}}</h1><img src="images/picture.png" alt="a picture">
<a href="#top">top</a> <a href="../Glazewheel-{{version}}-source.tar.gz">source</a>
<p>{{rate.name}} {{rate.minimum}} to {{rate.maximum}}, default {{rate.default}}</p>
<ul>
<!-- each preset -->
<li id="{{anchor}}">{{name}}: {{rate}} {{depth}} {{feedback}} {{mix}} [{{file}}]</li>
<!-- end preset -->
</ul>
<table>
<!-- each parameter -->
<tr><td>{{id}}</td><td>{{name}}</td><td>{{minimum}}</td><td>{{maximum}}</td><td>{{default}}</td><td>{{travel}}</td></tr>
<!-- end parameter -->
</table>'
site_for good "$good"
"$generator" "$scratch/good/page.html" 9.8.7 "$scratch/good/site" || fail "the generator refused a good page"
page=$(cat "$scratch/good/site/index.html")
size=$(file "$picture" | sed -n 's/.*PNG image data, \([0-9]*\) x \([0-9]*\),.*/width="\1" height="\2"/p')
grep -qF "<img src=\"images/picture.png\" alt=\"a picture\" $size>" <<<"$page" || fail "the picture has not its size ($size): $(grep '<img' <<<"$page")"
grep -qF '<h1>9.8.7</h1>' <<<"$page" && grep -qF 'href="../Glazewheel-9.8.7-source.tar.gz"' <<<"$page" || fail "the version is not filled in"
grep -qF '<p>Rate (Hz) 0.05 to 5, default 0.28</p>' <<<"$page" || fail "the page fields of rate are wrong: $(grep '<p>' <<<"$page")"
grep -qF '<li id="preset-glacier-jet">Glacier Jet: 0.07 100 70 60 [Glacier%20Jet]</li>' <<<"$page" || fail "the first preset's row is wrong: $(grep -m 1 '<li' <<<"$page")"
[ "$(grep -c '<li id="preset-' <<<"$page")" -eq 10 ] || fail "the preset block stands $(grep -c '<li id="preset-' <<<"$page") times, not once per preset"
grep -qF "<tr><td>rate</td><td>Rate (Hz)</td><td>0.05</td><td>5</td><td>0.28</td><td>The lower half of the knob&#39;s travel covers 0.05 to 1.29.</td></tr>" <<<"$page" \
    || fail "the rate row is wrong: $(grep -m 1 '<tr>' <<<"$page")"
grep -qF '<tr><td>feedback</td><td>Feedback (%)</td><td>-90</td><td>90</td><td>48</td><td></td></tr>' <<<"$page" || fail "the feedback row is wrong"
echo "  saw: a page filled in: the version, the fields, a row for each of the 10 presets and 4 parameters, the picture's size from its PNG ($size)"

# case | template | what the message must say | a file to add to the site
cases=(
    "a file the site lacks|<img src=\"images/missing.png\" alt=\"x\"><link href=\"style.css\"><img src=\"images/picture.png\" alt=\"y\">|the page names images/missing.png, which|"
    "a file the page does not name|<link href=\"style.css\"><img src=\"images/picture.png\" alt=\"y\">|holds notes.txt, which the page does not name|notes.txt"
    "an address on the network|<link href=\"https://example.org/style.css\"><img src=\"images/picture.png\" alt=\"y\">|the page names 'https://example.org/style.css', which is neither|"
    "an unknown field|<link href=\"style.css\"><img src=\"images/picture.png\" alt=\"{{colour}}\">|names a field {{colour}} that the page does not have|"
    "a block without its end|<link href=\"style.css\"><img src=\"images/picture.png\" alt=\"y\"><!-- each preset -->{{name}}|block for 'preset' has no <!-- end preset -->|"
    "a size given by hand|<link href=\"style.css\"><img src=\"images/picture.png\" width=\"3\" alt=\"y\">|gives a picture's size by hand|"
)

number=0
for case in "${cases[@]}"; do
    IFS='|' read -r what template message extra <<<"$case"
    number=$((number + 1))
    site_for "case-$number" "$template"
    [ -z "$extra" ] || echo "a note" > "$scratch/case-$number/site/$extra"
    status=0
    output=$("$generator" "$scratch/case-$number/page.html" 1.0.0 "$scratch/case-$number/site" 2>&1) || status=$?
    [ $status -eq 1 ] || fail "$what: the generator exited with $status, not 1: $output"
    [ "$(wc -l <<<"$output")" -eq 1 ] && grep -qF -- "$message" <<<"$output" || fail "$what: the message is '$output', not one line with '$message'"
    [ -z "$(find "$scratch/case-$number/site" -maxdepth 1 -name '*index.html*')" ] || fail "$what: the generator left $(ls -A "$scratch/case-$number/site")"
    echo "  saw: $what: refused in one line, no page left: $output"
done
