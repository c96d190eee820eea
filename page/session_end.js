//# allFunctionsCalledOnLoad
// How the session ended, said in plain words, and Start again: a new page load once the server
// answers, so that a stopped console that has come back starts a new session and one that is
// still down leaves this page as it is.
const closeCode = { goingAway: 1001, busy: 1013 };

function closeMessage(code) {
  if (code === closeCode.goingAway) return 'The console has been stopped on its server. Start again once it is running again.';
  if (code === closeCode.busy) return 'The console is busy: every session is taken. Try again later.';
  return 'The connection to the console was lost: the network or the server is down.';
}

async function serverAnswers() {
  try {
    const answer = await fetch(location.href, { method: 'HEAD', cache: 'no-store' });
    return answer.ok;
  } catch {
    return false;
  }
}

export function initSessionEnd({ statusLine, againButton }) {
  const offerAgain = (message) => {
    statusLine.textContent = message;
    againButton.hidden = false;
  };
  againButton.addEventListener('click', async () => {
    againButton.disabled = true;
    if (await serverAnswers()) {
      location.reload();
      return;
    }
    statusLine.textContent = 'The console cannot be reached yet. Start again once it is running again.';
    againButton.disabled = false;
  });
  return {
    offerAgain,
    // The WebSocket closed before the program's end came.
    closed(event) { offerAgain(closeMessage(event.code)); },
  };
}
