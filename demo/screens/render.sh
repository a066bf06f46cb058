#!/bin/sh
# Renders the pictures of the demo scenes shown in gvengine/README.md.
# Usage: demo/screens/render.sh [path of gvengine-render]
set -e
here=$(cd "$(dirname "$0")" && pwd)
render=${1:-$here/../../build/gvengine/gvengine-render}
project=$here/../Engine/Project.xml
pictures=$here/../Engine/Pictures
bg=--background=$pictures/backdrop.jpg
crawl='name1=Sam Rivera|Priya Shah|Tom Becker|Lena Ortiz'
crawl2='screenname1=@samrivera|@priyashah|@tbecker|@lenaortiz'
crawl3='text1=The harbour lights are back and they look better than ever.|Best seats in the house tonight!|Who else is watching the final live?|Sunrise run along the river, perfect morning.'
"$render" "$project" LowerThird 18 "$here/LowerThird_in.png" "$bg"
"$render" "$project" LowerThird 30 "$here/LowerThird_end.png" "$bg"
"$render" "$project" FullScreen 25 "$here/FullScreen_in.png" "$bg"
"$render" "$project" FullScreen 50 "$here/FullScreen_end.png" "$bg"
"$render" "$project" Crawl 10 "$here/Crawl_in.png" "$bg" "$crawl" "$crawl2" "$crawl3"
"$render" "$project" Crawl 560 "$here/Crawl_end.png" "$bg" "$crawl" "$crawl2" "$crawl3" \
  "avatar1=$pictures/avatar2.png|$pictures/avatar4.png|$pictures/avatar5.png|$pictures/avatar1.png"
"$render" "$project" Roll 10 "$here/Roll_in.png" "$bg"
"$render" "$project" Roll 260 "$here/Roll_end.png" "$bg" "$crawl" "$crawl2" "$crawl3" \
  "avatar1=$pictures/avatar3.png|$pictures/avatar4.png|$pictures/avatar5.png|$pictures/avatar1.png"
"$render" "$project" Bug 8 "$here/Bug_in.png" "$bg"
"$render" "$project" Bug 16 "$here/Bug_end.png" "$bg"
