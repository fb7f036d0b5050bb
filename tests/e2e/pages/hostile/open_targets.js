// Open targets a page chooses: each is refused by the open scope or handed over whole, as one
// argument, to the default handler or to a named program.
const big = 100 * 1024;
const cases = {
  spaces: { path: 'https://a.example/a b  c' },
  quotes: { path: 'https://a.example/"q"\'s\'' },
  flagFirst: { path: '--flag=https://a.example' },
  flagsAfter: { path: 'https://a.example --flag=1 --other' },
  shellCharacters: { path: 'https://a.example/?a=1&b=2|calc;x=$HOME`id`>out' },
  lineBreaks: { path: 'https://a.example/\r\n--injected' },
  lineBreakFirst: { path: 'https://\n--injected' },
  large: { path: 'https://a.example/' + 'a'.repeat(big) },
  largeRefused: { path: '-'.repeat(big) },
  largeAlmost: { path: 'https://\u00e9' + '\n'.repeat(big) },  // a word character, then only line feeds
  quotesToProgram: { path: 'https://a.example/"q" \\"r\\\\', with: 'firefox' },
  flagsToProgram: { path: 'https://a.example --flag=1 & calc | x', with: 'firefox' },
  lineBreaksToProgram: { path: 'https://a.example/\r\n--injected', with: 'firefox' },
};
const out = {};
for (const [name, args] of Object.entries(cases)) {
  const started = performance.now();
  out[name] = await settle(B.invoke('plugin:shell|open', args), 10000);
  out[name].ms = Math.round(performance.now() - started);
}
return out;
