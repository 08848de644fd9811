// The typing test's passages, written for this program, and the choice of the next one.
import type { Passage } from './engine';

const TEXTS: readonly string[] = [
  'The first sentence of the morning is always the hardest. You sit down, the cursor blinks, and every word you know seems to hide behind the kettle. Then one line arrives, a little crooked, and you let it stand. By the third paragraph the room has gone quiet and the page is finally yours.',
  'At the corner café the owner knows everyone’s order before they reach the counter. A flat white for the architect, a cortado for the student with the green scarf, mint tea for the man who writes letters by hand. Rain taps on the awning, and nobody seems to be in any hurry at all.',
  'My grandfather kept his typewriter under a canvas cover, like a bird cage at night. When he lifted it off, the machine smelled of oil and old paper. He typed with two fingers — fast, loud and certain — and the bell at the end of each line made the cat leave the room.',
  'Weather forecasts promise sunshine, but the hills have other plans. By noon a low grey ceiling slides in from the west, and the first drops darken the pavement in scattered coins. People open umbrellas without looking up, as if the sky had simply cleared its throat and started talking about something else entirely.',
  'A good keyboard disappears under your hands. You stop hearing the switches and start hearing the sentence instead. The keys travel just far enough, spring back just fast enough, and the letters reach the screen a breath after the thought. When that happens, an hour passes and feels like ten short minutes.',
  'She wrote the draft in a notebook first, then again on the machine, and a third time after dinner. “Each pass takes out the words that were only clearing their throats,” she said. The final version was half as long and twice as brave, and she read it aloud to the empty kitchen.',
  'The café by the station opens at six. Commuters queue in silence, coats still damp, while the espresso machine hisses like a small steam engine. A boy sweeps the floor between the tables. Someone leaves a paperback on the windowsill with a note: take it, finish it, pass it on to a stranger.',
  'In the museum there is a row of writing machines behind glass: a heavy black Underwood, a pale blue portable, a strange round machine with keys arranged like the petals of a flower. Each one once sat on a desk somewhere, carrying letters, bills, novels and apologies out into the wide world.',
  'Fog came in overnight and stayed. The harbour lights were soft smudges, the gulls were only voices, and the ferry sounded its horn every two minutes like a patient old dog. Walking along the sea wall, you could see ten steps ahead and no further — which, for once, felt like plenty, and more than enough.',
  'There is a rhythm to typing that has nothing to do with speed. It lives in the small pauses: the breath before a difficult word, the quick flurry through a phrase you already know, the soft stop at a comma. Listen closely and every writer’s keyboard sounds a little different from the next.',
  'Writers love deadlines the way sailors love storms — from a safe distance, and mostly in stories told afterwards. Still, the night before a piece is due has its own clarity. The coffee goes cold, the dog gives up and sleeps, and the sentences line up at last like trains arriving on time.',
  'The old keyboard on the library desk has keys worn smooth in the middle. The E and the A are almost blank; the space bar shines like a river stone. Thousands of hands have passed through here, writing essays, job letters, recipes and poems, and each one left a faint polish behind for the next.',
  'On Sunday mornings the market fills the square. Stalls sell cheese, bread, honey and crates of late apples. A man plays the accordion beside the fountain, not very well, but with great conviction. At the café across the road, the tables spill out onto the cobbles and the waiter moves between them like a dancer.',
  'Snow started just after lunch, fine and dry at first, then heavy and slow. By four o’clock the street had gone silent. Cars crept past with their headlights on, children pressed their faces to the windows, and the whole town seemed to hold its breath and wait for the morning to decide.',
  'An editor once told me that every paragraph should earn its place. “If a reader can skip it and miss nothing, it has not paid its rent.” I think of that advice whenever a passage feels comfortable — comfort, on the page, is often a sign that I have stopped asking any questions.',
  'The portable typewriter came in a case with a leather handle and a brass clasp. It weighed as much as a small suitcase and went everywhere with its owner: trains, hotels, a tent in the desert. The ribbon was red and black, and the red half was saved for the words that truly mattered.',
  'Spring arrives in this city one balcony at a time. First a pot of herbs on the third floor, then geraniums across the street, then suddenly the whole façade is green and someone is watering tomatoes at dawn. The pigeons approve, and so does the old woman who feeds them crusts every evening.',
  'It helps to write at the same time every day. The habit does not make the work easier, but it makes starting less of a negotiation. You sit, you open the file, you read yesterday’s last line, and before you have finished arguing with yourself, the next sentence is already half written on the page.',
  'The barista pours milk in a slow spiral and a fern appears on the surface of the coffee. She does it forty times an hour without looking, while chatting about football and the weather. Customers take photographs before the first sip. Then the fern is gone, and the cup is just a cup again.',
  'Mechanical keyboards come with switches named like weather: clicky, tactile, linear, silent. Enthusiasts argue about them with the passion of wine critics. Some like a sharp bump halfway down; others want a smooth glide and a soft landing. Everyone agrees, at least, that the wrong keyboard makes a long day feel longer than it really is.',
  'The wind changed in the night and brought the smell of the sea inland. By breakfast the washing on every line was snapping like flags, and the chimney pots were singing a low, hollow note. Old men on the bench by the post office nodded to each other: a proper blow, they said.',
  'Letters used to take a week to cross the country, and people wrote them as if the reader might keep them forever. Many did. In attics and drawers there are boxes of them still — thin blue envelopes, careful handwriting, news of births and harvests, and small jokes meant for one person only.',
  'I keep a list of sentences I admire. Some are from novels, some from road signs, one from a cereal box. What they share is economy: nothing wasted, nothing missing. When my own writing grows heavy, I read the list aloud and remember that a short line can carry a very long thought.',
  'The café on the hill has the best view in town and the worst chairs. Nobody minds. From the terrace you can watch the river bend around the old mill, the trains crossing the iron bridge, the clouds gathering over the vineyards. A pot of tea lasts an hour if you let it, unhurried.',
  'Thunder rolled over the valley just after midnight. The power failed, and the house filled with the strange, loud silence of machines that had stopped humming. We lit candles, found the old radio and listened to the storm move east, flash by flash, until the rain settled into a steady, patient drumming.',
  'Early typists were taught to keep their eyes on the copy, never on the keys. Teachers covered the keyboards with little caps or cloths, and students learned the home row by touch alone. It felt cruel at first. A month later, their fingers knew the way home in the dark, and never forgot it.',
  'A notebook in the coat pocket is a writer’s net. Ideas swim past all day — overheard phrases, the colour of a door, a stranger’s odd hat — and most escape. The ones you catch may look small at first, but weeks later one of them can turn out to be the heart of a story.',
  'The rain had stopped, but the streets still shone. Puddles held pieces of the sky, and each passing bus broke them into silver ripples. In the window of the bakery, the last croissants sat under a warm lamp, waiting for the late shift from the hospital on their slow way home.',
  'Every keyboard has a sound, and every office has a chorus. In the mornings it is slow and scattered, a few keys here and there between sips of coffee. By eleven it is a steady rain. After lunch it falters, then picks up again, and by six o’clock it fades to a single patient tapping.',
  'Revision is where the real writing happens. The first draft is a rough sketch of a room; revision moves the furniture, opens the windows and throws out the broken chair nobody liked. It is slow, patient work, and it rarely feels heroic, but it is what turns a page into something worth reading.',
  'The little café near the university serves soup in chipped bowls and bread still warm from the oven. Students write essays at the long wooden table, sharing sockets and sighs. The owner plays jazz records on an old turntable and pretends not to notice when someone stays four hours on a single coffee.',
  'A heat wave settled over the city like a lid. Shops closed at noon, dogs lay flat in doorways, and the fountains in the park drew crowds of children in their underwear. Only at dusk did the air loosen a little, and people came out to sit on their steps and talk until midnight.',
  'The repairman opened the machine as gently as a watchmaker. Inside was a small city of levers, springs and tiny screws, all coated in forty years of dust. He cleaned each part, oiled the joints, replaced one tired spring, and when he pressed the first key again, it answered with a bright, clean snap.',
  'Some writers need silence; others need a crowd. I belong to the second kind. Put me at a noisy table with clattering cups and half a dozen conversations, and the words arrive at once. Put me in a quiet room with a view of the garden, and I will watch the birds all afternoon.',
  'After a week of grey, the sun came out on Thursday and the whole town blinked. People took their lunch outside, the ice cream van reappeared, and strangers smiled at each other in the queue at the post office. By Friday it was raining again, but nobody seemed to mind very much at all.',
  'The best keyboards are built to last for decades. Their keys are thick, their legends will not wear off, and their cases are heavy enough to stay put on the desk. They are not fashionable, and they do not need to be. Years later they still feel exactly right beneath your hands, every single morning.',
];

export const PASSAGES: readonly Passage[] = TEXTS.map((text, i) => ({ id: `p${String(i + 1).padStart(2, '0')}`, text }));

/** A passage is not picked again while it is among the last few used. */
export const RECENT_PASSAGES = 3;
/** How many ids the page keeps. */
export const REMEMBERED_PASSAGES = 6;

/** `random` answers a uniform number in [0, 1). */
export function pickPassage(recentIds: readonly string[], random: () => number, passages: readonly Passage[] = PASSAGES): Passage {
  const recent = new Set(recentIds.slice(-RECENT_PASSAGES));
  const fresh = passages.filter((p) => !recent.has(p.id));
  const pool = fresh.length > 0 ? fresh : passages;
  return pool[Math.min(pool.length - 1, Math.floor(random() * pool.length))]!;
}

export function remember(recentIds: readonly string[], id: string): string[] {
  return [...recentIds, id].slice(-REMEMBERED_PASSAGES);
}
