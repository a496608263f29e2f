(function () {
if (window.__orlenKeys) return;
window.__orlenKeys = true;
let B = 