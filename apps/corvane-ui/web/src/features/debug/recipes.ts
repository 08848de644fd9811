// Successful invocations kept as replayable recipes in the page's local storage: the last five
// per endpoint, newest first. Missing, failing or corrupt storage counts as none.

export const RECIPES_KEY = 'quillmoor-corvane.debug.command-recipes.v1';
export const RECIPES_PER_ENDPOINT = 5;

export interface Recipe {
  mcu: 'primary' | 'motor';
  endpoint: string;
  payload_json: string;
  saved_at_ms: number;
}

export type RecipeStorage = Pick<Storage, 'getItem' | 'setItem'> | null;

function isRecipe(v: unknown): v is Recipe {
  if (typeof v !== 'object' || v === null) return false;
  const r = v as Record<string, unknown>;
  return (
    (r['mcu'] === 'primary' || r['mcu'] === 'motor') &&
    typeof r['endpoint'] === 'string' &&
    typeof r['payload_json'] === 'string' &&
    typeof r['saved_at_ms'] === 'number'
  );
}

export function readRecipes(storage: RecipeStorage): Recipe[] {
  try {
    const parsed: unknown = JSON.parse(storage?.getItem(RECIPES_KEY) ?? '[]');
    return Array.isArray(parsed) ? parsed.filter(isRecipe) : [];
  } catch {
    return [];
  }
}

const sameEndpoint = (a: Pick<Recipe, 'mcu' | 'endpoint'>, b: Pick<Recipe, 'mcu' | 'endpoint'>) => a.mcu === b.mcu && a.endpoint === b.endpoint;

/** The list with `recipe` first: its repeat removed, its endpoint cut to five, others untouched. */
export function withRecipe(list: readonly Recipe[], recipe: Recipe): Recipe[] {
  const rest = list.filter((r) => !(sameEndpoint(r, recipe) && r.payload_json === recipe.payload_json));
  let kept = 1;
  return [recipe, ...rest].filter((r) => r === recipe || !sameEndpoint(r, recipe) || ++kept <= RECIPES_PER_ENDPOINT);
}

export function saveRecipe(storage: RecipeStorage, recipe: Recipe): Recipe[] {
  const next = withRecipe(readRecipes(storage), recipe);
  try {
    storage?.setItem(RECIPES_KEY, JSON.stringify(next));
  } catch {
    // a full or refused storage keeps nothing; the invocation still succeeded
  }
  return next;
}

export function recipesOf(list: readonly Recipe[], endpoint: Pick<Recipe, 'mcu' | 'endpoint'>): Recipe[] {
  return list.filter((r) => sameEndpoint(r, endpoint));
}
