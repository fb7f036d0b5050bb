// scanAll(via): fetches every channel data number in [0, 256), all at once, through this
// document's bridge (via 'bridge') or as raw endpoint calls carrying this run's key (via 'raw').
// Returns the numbers it got data for (with the data's size) and every distinct answer.
const scanAll = async (via) => {
  const fetchCommand = 'plugin:__CHANNEL_STORE__|fetch';
  const key = via === 'raw' ? (await keys()).current : undefined;
  const one = async (number) => {
    const headers = { 'Ordavin-Channel-Id': String(number) };
    if (via === 'raw') {
      const answer = await rawEndpoint(encodeURIComponent(fetchCommand), { key, headers, body: 'null' });
      if (answer.response === 'ok') return { ok: answer.size };
      return { error: answer.response === 'error' ? JSON.parse(answer.text) : answer.text };
    }
    const answer = await settle(B.invoke(fetchCommand, null, { headers }), 10000);
    if (answer.ok === undefined) return answer;
    return { ok: answer.ok instanceof ArrayBuffer ? answer.ok.byteLength : JSON.stringify(answer.ok).length };
  };
  const out = { got: {}, answers: [] };
  (await Promise.all(Array.from({ length: 256 }, (_, number) => one(number)))).forEach((answer, number) => {
    if (answer.ok !== undefined) out.got[number] = answer.ok;
    const text = JSON.stringify(answer.ok !== undefined ? 'data' : answer);
    if (!out.answers.includes(text)) out.answers.push(text);
  });
  return out;
};
