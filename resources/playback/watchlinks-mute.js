// The body of an async function: silences every video of the page (a page
// read off screen must not be heard) and answers how many there were.
const videos = [...document.querySelectorAll('video')];
for (const v of videos) {
  v.muted = true;
  v.volume = 0;
}
return videos.length;
