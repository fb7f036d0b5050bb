// Calls made while the random source keeps giving the same number (as it may, by chance, with
// thousands of calls in flight): each call still gets callback ids of its own and settles with
// its own value.
const B = window.__ORDAVIN_BRIDGE__;
const own = Object.getOwnPropertyDescriptor(crypto, 'getRandomValues');
const real = crypto.getRandomValues.bind(crypto);
let repeats = 0;
crypto.getRandomValues = (array) => {
  if (array instanceof Uint32Array && repeats < 8) {
    repeats += 1;
    array.fill(7);
    return array;
  }
  return real(array);
};
const settle = (promise) => promise.then((ok) => ({ ok }), (error) => ({ error }));
const values = await Promise.all(['a', 'b', 'c'].map((value) => settle(B.invoke('echo', { value }))));
if (own) Object.defineProperty(crypto, 'getRandomValues', own); else delete crypto.getRandomValues;
return { values, repeats };
